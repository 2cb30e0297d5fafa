/*
 * A GTK 3 window of ordinary controls with the theme's default fonts, for the recorder's
 * click-label test: a menu bar, a toolbar of text buttons and a small form.
 *
 *   click_labels_app [--no-focus] [--retitle] [--title <title>]
 *
 * With --no-focus the window never takes the keyboard focus, so it never becomes the active
 * window, not even when it is clicked. With --retitle each click on a control renames the
 * window "<control> - Click Labels App", so a recording starts a new step after every click.
 * --title names the window (default "Invoices - Click Labels App").
 *
 * Standard output, flushed per line:
 *   ready                              the window is on screen; again after each move
 *   origin <x> <y>                     the window's top-left corner on the screen
 *   control <x> <y> <w> <h> <name>     screen rectangle of a control and the name it has on
 *                                      the accessibility bus; after each "ready", per control
 *   clicked <name>                     a menu bar item, button or entry was clicked
 */
#include <gtk/gtk.h>
#include <stdio.h>

#define MAX_CONTROLS 32

static GtkWidget *controls[MAX_CONTROLS];
static const char *names[MAX_CONTROLS];
static int n_controls;
static guint pending_report;
static gboolean retitle;

static void clicked(const char *name, GtkWidget *any) {
    printf("clicked %s\n", name);
    fflush(stdout);
    if (retitle) {
        char *title = g_strdup_printf("%s - Click Labels App", name);
        gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(any)), title);
        g_free(title);
    }
}

static void on_activate(GtkWidget *widget, gpointer name) { clicked(name, widget); }

static gboolean on_press(GtkWidget *widget, GdkEventButton *event, gpointer name) {
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) clicked(name, widget);
    return FALSE;
}

static void add_control(GtkWidget *widget, const char *name) {
    if (n_controls < MAX_CONTROLS) {
        controls[n_controls] = widget;
        names[n_controls] = name;
        ++n_controls;
    }
}

static gboolean report(gpointer window) {
    pending_report = 0;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
    printf("ready\norigin %d %d\n", ox, oy);
    for (int i = 0; i < n_controls; ++i) {
        GtkAllocation a;
        int wx = 0, wy = 0;
        gtk_widget_get_allocation(controls[i], &a);
        if (!gtk_widget_translate_coordinates(controls[i], GTK_WIDGET(window), 0, 0, &wx, &wy)) continue;
        printf("control %d %d %d %d %s\n", ox + wx, oy + wy, a.width, a.height, names[i]);
    }
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

/* Once the window manager has placed it and a frame is drawn; once per burst of moves. */
static gboolean schedule_report(GtkWidget *window, GdkEvent *event, gpointer data) {
    (void)event;
    (void)data;
    if (!gtk_widget_get_mapped(window)) return FALSE;
    if (pending_report) g_source_remove(pending_report);
    pending_report = g_timeout_add(300, report, window);
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Invoices - Click Labels App");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    for (int i = 1; i < argc; ++i) {
        if (g_strcmp0(argv[i], "--no-focus") == 0) {
            gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
            gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
        }
        if (g_strcmp0(argv[i], "--retitle") == 0) retitle = TRUE;
        if (g_strcmp0(argv[i], "--title") == 0 && i + 1 < argc) gtk_window_set_title(GTK_WINDOW(window), argv[++i]);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    /* Menu bar items without menus: a click on one opens nothing that could cover the rest. */
    GtkWidget *menubar = gtk_menu_bar_new();
    static const char *menus[] = {"File", "Edit", "View", "Tools", "Help"};
    for (int i = 0; i < 5; ++i) {
        GtkWidget *item = gtk_menu_item_new_with_label(menus[i]);
        gtk_menu_shell_append(GTK_MENU_SHELL(menubar), item);
        g_signal_connect(item, "button-press-event", G_CALLBACK(on_press), (gpointer)menus[i]);
        add_control(item, menus[i]);
    }
    gtk_box_pack_start(GTK_BOX(box), menubar, FALSE, FALSE, 0);

    GtkWidget *toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_TEXT);
    static const char *tools[] = {"New", "Open", "Save", "Print", "Export PDF"};
    for (int i = 0; i < 5; ++i) {
        GtkToolItem *item = gtk_tool_button_new(NULL, tools[i]);
        gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
        g_signal_connect(item, "clicked", G_CALLBACK(on_activate), (gpointer)tools[i]);
        add_control(GTK_WIDGET(item), tools[i]);
    }
    gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);

    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 16);
    static const char *fields[] = {"Customer", "Due date"};
    static const char *entry_names[] = {"Customer name", "Due date entry"};
    for (int i = 0; i < 2; ++i) {
        GtkWidget *label = gtk_label_new(fields[i]);
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        GtkWidget *entry = gtk_entry_new();
        gtk_widget_set_hexpand(entry, TRUE);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
        /* An entry has no text of its own to be named by: it is named the way an application
         * names its fields for screen readers. */
        atk_object_set_name(gtk_widget_get_accessible(entry), entry_names[i]);
        gtk_grid_attach(GTK_GRID(grid), label, 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), entry, 1, i, 1, 1);
        g_signal_connect(entry, "button-press-event", G_CALLBACK(on_press), (gpointer)entry_names[i]);
        add_control(label, fields[i]);
        add_control(entry, entry_names[i]);
    }
    GtkWidget *send = gtk_button_new_with_label("Send reminder");
    gtk_grid_attach(GTK_GRID(grid), send, 1, 2, 1, 1);
    add_control(send, "Send reminder");
    g_signal_connect(send, "clicked", G_CALLBACK(on_activate), "Send reminder");
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);

    g_signal_connect(window, "map-event", G_CALLBACK(schedule_report), NULL);
    g_signal_connect(window, "configure-event", G_CALLBACK(schedule_report), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
