/*
 * A WebKitGTK window for the replay's desktop tests: one page with a labelled button, which
 * says on standard output what happened to it.
 *
 *   replay_web_app TITLE PAGE_URL
 *
 * Log lines, flushed at once:
 *   ready <window id>        the window is on screen (X window id, decimal)
 *   loaded                   the page finished loading
 *   title <text>             the page's title, whenever it changes (the page's button sets it)
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

#include "app_log.h"


static gboolean on_map(GtkWidget *window, GdkEvent *event, gpointer data) {
    (void)event;
    (void)data;
    say("ready %lu", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
    return FALSE;
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) say("loaded");
}

static void on_title(GObject *view, GParamSpec *spec, gpointer data) {
    (void)spec;
    (void)data;
    const char *title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    say("title %s", title ? title : "");
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 3) {
        fprintf(stderr, "usage: replay_web_app TITLE PAGE_URL\n");
        return 2;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 420);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);

    GtkWidget *view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
