/*
 * A small GTK 3 window for the replay's desktop tests: something to find by name, click,
 * scroll and type into, which says on standard output what happened to it.
 *
 *   replay_test_app [--tree ROWS] [TITLE]
 *
 * Window title: TITLE, by default "Untitled - Replay Test App" (its application name, the last
 * " - " piece, is "Replay Test App").
 * Contents, top to bottom: a push button labelled "Save report"; a list of 200 rows ("Row 1" ...
 * "Row 200") in a scrolled pane 160 pixels high; a text entry whose accessible name is
 * "Report text". The entry has the keyboard focus at start. With --tree, a tree view of ROWS
 * rows ("Item 1" ...) in two columns takes the list's place: the kind of big table that a
 * lookup must not read row by row.
 *
 * Log lines, one per event, flushed at once:
 *   ready <window id>                  the window is on screen (X window id, decimal)
 *   layout <name> <x> <y> <w> <h>      screen rectangle (device pixels) of "button", "list" and "entry"; written
 *                                      after "ready" and again whenever the window moves
 *   clicked Save report                the button was pressed
 *   scrolled <position>                the list's new scroll position, in whole pixels
 *   text <text>                        the entry's whole text after a change, exactly
 *   activated <text>                   Return was pressed in the entry, with its whole text
 *   focus in | focus out               the window gained or lost the keyboard focus
 *   settled                            the toolkit's own idle work after start (laying out
 *                                      the rows of a big tree view) is done
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app_log.h"

static GtkWidget *button, *scroller, *entry;
static gboolean on_screen;


static void log_layout_of(const char *name, GtkWidget *widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GtkWidget *top = gtk_widget_get_toplevel(widget);
    int wx = 0, wy = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &wx, &wy)) return;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    /* In device pixels, as the X server counts them, also on a scaled screen. */
    int k = gtk_widget_get_scale_factor(widget);
    say("layout %s %d %d %d %d", name, k * (ox + wx), k * (oy + wy), k * a.width, k * a.height);
}

static void log_layout(void) {
    log_layout_of("button", button);
    log_layout_of("list", scroller);
    log_layout_of("entry", entry);
}

static gboolean on_map(GtkWidget *window, GdkEvent *event, gpointer data) {
    (void)event;
    (void)data;
    on_screen = TRUE;
    say("ready %lu", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
    log_layout();
    return FALSE;
}

static gboolean on_configure(GtkWidget *window, GdkEventConfigure *event, gpointer data) {
    (void)window;
    (void)data;
    static int last_x = -100000, last_y = -100000;
    if (!on_screen || (event->x == last_x && event->y == last_y)) return FALSE;
    last_x = event->x;
    last_y = event->y;
    log_layout();
    return FALSE;
}

static gboolean on_focus(GtkWidget *window, GdkEventFocus *event, gpointer data) {
    (void)window;
    (void)data;
    say(event->in ? "focus in" : "focus out");
    return FALSE;
}

/* Runs once idle callbacks of higher priority (GTK's row validation among them) are done. */
static gboolean on_settled(gpointer data) {
    (void)data;
    say("settled");
    return G_SOURCE_REMOVE;
}

static void on_clicked(GtkButton *b, gpointer data) {
    (void)data;
    say("clicked %s", gtk_button_get_label(b));
}

static void on_scrolled(GtkAdjustment *adjustment, gpointer data) {
    (void)data;
    say("scrolled %.0f", gtk_adjustment_get_value(adjustment));
}

static void on_changed(GtkEditable *editable, gpointer data) {
    (void)data;
    say("text %s", gtk_entry_get_text(GTK_ENTRY(editable)));
}

static void on_activate(GtkEntry *e, gpointer data) {
    (void)data;
    say("activated %s", gtk_entry_get_text(e));
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    int tree_rows = 0;
    int next = 1;
    if (argc > 2 && strcmp(argv[1], "--tree") == 0) {
        tree_rows = atoi(argv[2]);
        next = 3;
    }
    const char *title = argc > next ? argv[next] : "Untitled - Replay Test App";

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), NULL);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), NULL);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_container_add(GTK_CONTAINER(window), box);

    button = gtk_button_new_with_label("Save report");
    g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), NULL);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);

    scroller = gtk_scrolled_window_new(NULL, NULL);
    gtk_widget_set_size_request(scroller, -1, 160);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    if (tree_rows > 0) {
        GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
        for (int i = 1; i <= tree_rows; ++i) {
            char item[32], note[32];
            snprintf(item, sizeof item, "Item %d", i);
            snprintf(note, sizeof note, "Note %d", i);
            gtk_list_store_insert_with_values(store, NULL, -1, 0, item, 1, note, -1);
        }
        GtkWidget *tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
        const char *headings[] = {"Item", "Note"};
        for (int c = 0; c < 2; ++c)
            gtk_tree_view_append_column(GTK_TREE_VIEW(tree),
                                        gtk_tree_view_column_new_with_attributes(
                                            headings[c], gtk_cell_renderer_text_new(), "text", c, NULL));
        gtk_container_add(GTK_CONTAINER(scroller), tree);
    } else {
        GtkWidget *list = gtk_list_box_new();
        for (int i = 1; i <= 200; ++i) {
            char row[32];
            snprintf(row, sizeof row, "Row %d", i);
            gtk_container_add(GTK_CONTAINER(list), gtk_label_new(row));
        }
        gtk_container_add(GTK_CONTAINER(scroller), list);
    }
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "value-changed",
                     G_CALLBACK(on_scrolled), NULL);
    gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);

    entry = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(entry), "Report text");
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(entry, "activate", G_CALLBACK(on_activate), NULL);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    g_idle_add_full(G_PRIORITY_LOW, on_settled, NULL, NULL);
    gtk_main();
    return 0;
}
