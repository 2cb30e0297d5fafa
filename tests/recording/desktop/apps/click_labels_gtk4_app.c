/*
 * A GTK 4 window of ordinary controls for the recorder's click-label tests, drawn the way
 * current GNOME applications are: a header bar of its own (no window manager frame), buttons
 * and an entry below it. GTK 4 reports accessible extents relative to its window, so the
 * window's place on the screen must come from elsewhere.
 *
 *   click_labels_gtk4_app [--retitle]
 *
 * With --retitle each click on a control renames the window "<control> - Click Labels GTK 4",
 * so a recording starts a new step after every click.
 *
 * Standard output, flushed per line, in device pixels (also at GDK_SCALE=2):
 *   ready                              the window is on screen; again after each move
 *   origin <x> <y>                     the window's top-left corner on the screen
 *   control <x> <y> <w> <h> <name>     screen rectangle of a control and its accessible name;
 *                                      after each "ready", per control
 *   clicked <name>                     a button or the entry was clicked
 */
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "../../../replay_desktop/apps/app_log.h"

#define MAX_CONTROLS 16

static GtkWidget *window;
static GtkWidget *controls[MAX_CONTROLS];
static const char *names[MAX_CONTROLS];
static int n_controls;
static gboolean retitle;
static int last_x = -100000, last_y = -100000;

static void clicked(const char *name) {
    say("clicked %s", name);
    if (retitle) {
        char *title = g_strdup_printf("%s - Click Labels GTK 4", name);
        gtk_window_set_title(GTK_WINDOW(window), title);
        g_free(title);
    }
}

static void on_clicked(GtkButton *button, gpointer name) {
    (void)button;
    clicked(name);
}

static void on_press(GtkGestureClick *gesture, int n, double x, double y, gpointer name) {
    (void)gesture;
    (void)n;
    (void)x;
    (void)y;
    clicked(name);
}

static void add_control(GtkWidget *widget, const char *name) {
    if (n_controls < MAX_CONTROLS) {
        controls[n_controls] = widget;
        names[n_controls] = name;
        ++n_controls;
    }
}

/* The surface's place on the screen, from the X server: GTK 4 itself does not know it. */
static gboolean surface_origin(int *x, int *y) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return FALSE;
    Display *dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window child = 0;
    return XTranslateCoordinates(dpy, gdk_x11_surface_get_xid(surface), DefaultRootWindow(dpy), 0, 0, x, y, &child);
}

static void report(int ox, int oy) {
    int k = gtk_widget_get_scale_factor(window);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    say("ready");
    say("origin %d %d", ox, oy);
    for (int i = 0; i < n_controls; ++i) {
        graphene_rect_t b;
        if (!gtk_widget_compute_bounds(controls[i], window, &b)) continue;
        say("control %d %d %d %d %s", ox + (int)(k * (sx + b.origin.x)), oy + (int)(k * (sy + b.origin.y)),
            (int)(k * b.size.width), (int)(k * b.size.height), names[i]);
    }
}

/* Reports once the window has a place and its layout, and again after every move. */
static gboolean watch(gpointer data) {
    (void)data;
    int x = 0, y = 0;
    if (gtk_widget_get_mapped(window) && gtk_widget_get_width(controls[0]) > 0 && surface_origin(&x, &y) &&
        (x != last_x || y != last_y)) {
        last_x = x;
        last_y = y;
        report(x, y);
    }
    return G_SOURCE_CONTINUE;
}

static void activate(GtkApplication *app, gpointer data) {
    (void)data;
    window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Invoices - Click Labels GTK 4");
    gtk_window_set_default_size(GTK_WINDOW(window), 560, 300);

    GtkWidget *header = gtk_header_bar_new();
    GtkWidget *menu = gtk_button_new_with_label("Options");
    g_signal_connect(menu, "clicked", G_CALLBACK(on_clicked), "Options");
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menu);
    gtk_window_set_titlebar(GTK_WINDOW(window), header);
    add_control(menu, "Options");

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    gtk_widget_set_margin_top(box, 16);
    gtk_widget_set_margin_bottom(box, 16);
    gtk_window_set_child(GTK_WINDOW(window), box);

    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    static const char *tools[] = {"New", "Open", "Save", "Print"};
    for (int i = 0; i < 4; ++i) {
        GtkWidget *button = gtk_button_new_with_label(tools[i]);
        g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), (gpointer)tools[i]);
        gtk_box_append(GTK_BOX(row), button);
        add_control(button, tools[i]);
    }
    gtk_box_append(GTK_BOX(box), row);

    GtkWidget *entry = gtk_entry_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Customer name", -1);
    GtkGesture *press = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(on_press), "Customer name");
    gtk_widget_add_controller(entry, GTK_EVENT_CONTROLLER(press));
    gtk_box_append(GTK_BOX(box), entry);
    add_control(entry, "Customer name");

    GtkWidget *send = gtk_button_new_with_label("Send reminder");
    gtk_widget_set_halign(send, GTK_ALIGN_END);
    g_signal_connect(send, "clicked", G_CALLBACK(on_clicked), "Send reminder");
    gtk_box_append(GTK_BOX(box), send);
    add_control(send, "Send reminder");

    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(200, watch, NULL);
}

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (g_strcmp0(argv[i], "--retitle") == 0) retitle = TRUE;
    GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    /* Our own options are not the application's. */
    char *plain[] = {argv[0], NULL};
    int status = g_application_run(G_APPLICATION(app), 1, plain);
    g_object_unref(app);
    return status;
}
