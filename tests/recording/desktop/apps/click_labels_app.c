/*
 * A GTK 3 window of ordinary controls with the theme's default fonts, for the recorder's
 * click-label test: a menu bar, a toolbar of text buttons and a small form.
 *
 *   click_labels_app [--no-focus] [--retitle] [--popups] [--keypad] [--title <title>]
 *
 * With --no-focus the window never takes the keyboard focus, so it never becomes the active
 * window, not even when it is clicked. With --retitle each click on a control renames the
 * window "<control> - Click Labels App", so a recording starts a new step after every click.
 * With --popups "File" opens a real menu ("Recent", which opens a submenu of one item,
 * "Invoices 2026", then "Print preview", "Close") and a combo box ("Repeat": "Daily",
 * "Weekly", "Monthly") stands below the form, and below it a notebook whose first page holds
 * three check boxes and a combo box ("Priority": "Low", "Normal", "High") and whose second, not
 * shown, another ("Archive after": "A week", "A month"): popups in windows of their own, on top
 * of the window.
 * With --keypad a row of one-character keys follows the form, as a calculator shows them:
 * "7", "8", "9", "/", "=", "." (21 controls in all).
 * --title names the window (default "Invoices - Click Labels App").
 *
 * Standard output, flushed per line, in device pixels (also at GDK_SCALE=2):
 *   ready                              the window is on screen; again after each move
 *   origin <x> <y>                     the window's top-left corner on the screen
 *   control <x> <y> <w> <h> <name>     screen rectangle of a control and the name it has on
 *                                      the accessibility bus; after each "ready", per control
 *   item <x> <y> <w> <h> <name>        screen rectangle of an item of a popup once it is open
 *   clicked <name>                     a menu bar item, button or entry was clicked, a menu item
 *                                      activated, a combo box's list opened or an item chosen
 */
#include <gtk/gtk.h>
#include <stdio.h>

#define MAX_CONTROLS 32

static GtkWidget *controls[MAX_CONTROLS];
static const char *names[MAX_CONTROLS];
static int n_controls;
static guint pending_report;
static gboolean retitle, popups, keypad;
static GtkWidget *repeat, *priority;
static GtkWidget *main_window;

/* The window is renamed, not the popup a menu item lives in. */
static void clicked(const char *name) {
    printf("clicked %s\n", name);
    fflush(stdout);
    if (retitle) {
        char *title = g_strdup_printf("%s - Click Labels App", name);
        gtk_window_set_title(GTK_WINDOW(main_window), title);
        g_free(title);
    }
}

static void on_activate(GtkWidget *widget, gpointer name) {
    (void)widget;
    clicked(name);
}

static gboolean on_press(GtkWidget *widget, GdkEventButton *event, gpointer name) {
    (void)widget;
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) clicked(name);
    return FALSE;
}

/* Where a widget is on the screen, in device pixels. */
static gboolean screen_box(GtkWidget *widget, int *x, int *y, int *w, int *h) {
    GtkWidget *top = gtk_widget_get_toplevel(widget);
    GdkWindow *window = gtk_widget_get_window(top);
    int ox = 0, oy = 0, wx = 0, wy = 0;
    if (!window || !gtk_widget_translate_coordinates(widget, top, 0, 0, &wx, &wy)) return FALSE;
    gdk_window_get_origin(window, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int k = gtk_widget_get_scale_factor(widget);
    *x = k * (ox + wx);
    *y = k * (oy + wy);
    *w = k * a.width;
    *h = k * a.height;
    return TRUE;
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
    int k = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    printf("ready\norigin %d %d\n", k * ox, k * oy);
    for (int i = 0; i < n_controls; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (screen_box(controls[i], &x, &y, &w, &h)) printf("control %d %d %d %d %s\n", x, y, w, h, names[i]);
    }
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

/* The items of an open menu, once it is drawn where it stays. */
static gboolean report_items(gpointer menu) {
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = items; l; l = l->next) {
        int x = 0, y = 0, w = 0, h = 0;
        /* A combo box's items show their text in a cell, not in a label. */
        const char *label = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(l->data)));
        if (label && screen_box(GTK_WIDGET(l->data), &x, &y, &w, &h)) printf("item %d %d %d %d %s\n", x, y, w, h, label);
    }
    g_list_free(items);
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void on_menu_mapped(GtkWidget *menu, gpointer data) {
    (void)data;
    g_timeout_add(200, report_items, menu);
}

static void on_item(GtkMenuItem *item, gpointer data) {
    (void)data;
    clicked(gtk_menu_item_get_label(item));
}

/* Opening the list is a click on the combo box. */
static void on_combo_popup(GObject *combo, GParamSpec *pspec, gpointer name) {
    (void)pspec;
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, NULL);
    if (shown) clicked(name);
}

static void on_combo_changed(GtkComboBox *combo, gpointer data) {
    (void)data;
    gchar *text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    if (text) clicked(text);
    g_free(text);
}

/* A combo box named `name` whose list shows `texts` (ending in NULL), the first chosen. */
static GtkWidget *combo_box(const char *name, const char *const *texts) {
    GtkWidget *combo = gtk_combo_box_text_new();
    for (int i = 0; texts[i]; ++i) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), texts[i]);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    atk_object_set_name(gtk_widget_get_accessible(combo), name);
    gtk_widget_set_halign(combo, GTK_ALIGN_START);
    g_signal_connect(combo, "changed", G_CALLBACK(on_combo_changed), NULL);
    g_signal_connect(combo, "notify::popup-shown", G_CALLBACK(on_combo_popup), (gpointer)name);
    return combo;
}

/* The items of a combo box's list are told of once the list shows: it is a menu of its own. */
static void report_list_items(GtkWidget *combo) {
    AtkObject *list = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    GtkWidget *menu = list && GTK_IS_ACCESSIBLE(list) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(list)) : NULL;
    if (menu) g_signal_connect(menu, "map", G_CALLBACK(on_menu_mapped), NULL);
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
    GtkWidget *window = main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Invoices - Click Labels App");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    for (int i = 1; i < argc; ++i) {
        if (g_strcmp0(argv[i], "--no-focus") == 0) {
            gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
            gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
        }
        if (g_strcmp0(argv[i], "--retitle") == 0) retitle = TRUE;
        if (g_strcmp0(argv[i], "--popups") == 0) popups = TRUE;
        if (g_strcmp0(argv[i], "--keypad") == 0) keypad = TRUE;
        if (g_strcmp0(argv[i], "--title") == 0 && i + 1 < argc) gtk_window_set_title(GTK_WINDOW(window), argv[++i]);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    /* Menu bar items without menus, unless asked: a click on one opens nothing that could
     * cover the rest. */
    GtkWidget *menubar = gtk_menu_bar_new();
    static const char *menus[] = {"File", "Edit", "View", "Tools", "Help"};
    for (int i = 0; i < 5; ++i) {
        GtkWidget *item = gtk_menu_item_new_with_label(menus[i]);
        gtk_menu_shell_append(GTK_MENU_SHELL(menubar), item);
        g_signal_connect(item, "button-press-event", G_CALLBACK(on_press), (gpointer)menus[i]);
        add_control(item, menus[i]);
        if (popups && i == 0) {
            GtkWidget *menu = gtk_menu_new();
            static const char *entries[] = {"Recent", "Print preview", "Close"};
            for (int j = 0; j < 3; ++j) {
                GtkWidget *entry = gtk_menu_item_new_with_label(entries[j]);
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
                if (j > 0) {
                    g_signal_connect(entry, "activate", G_CALLBACK(on_item), NULL);
                    continue;
                }
                /* The first item opens a submenu, as an office suite's menus often begin. */
                GtkWidget *recent = gtk_menu_new();
                GtkWidget *file = gtk_menu_item_new_with_label("Invoices 2026");
                g_signal_connect(file, "activate", G_CALLBACK(on_item), NULL);
                gtk_menu_shell_append(GTK_MENU_SHELL(recent), file);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), recent);
            }
            g_signal_connect(menu, "map", G_CALLBACK(on_menu_mapped), NULL);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        }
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
    if (popups) {
        static const char *repeats[] = {"Daily", "Weekly", "Monthly", NULL};
        repeat = combo_box("Repeat", repeats);
        gtk_widget_set_margin_start(repeat, 16);
        gtk_box_pack_start(GTK_BOX(box), repeat, FALSE, FALSE, 0);
        add_control(repeat, "Repeat");

        GtkWidget *notebook = gtk_notebook_new();
        gtk_container_set_border_width(GTK_CONTAINER(notebook), 16);
        /* Above the combo box, at the page's corner, a group about its list's size. */
        GtkWidget *page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        GtkWidget *group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        static const char *options[] = {"Remind me", "Send a copy", "Mark as paid"};
        for (int i = 0; i < 3; ++i)
            gtk_box_pack_start(GTK_BOX(group), gtk_check_button_new_with_label(options[i]), FALSE, FALSE, 0);
        gtk_widget_set_size_request(group, 150, -1);
        gtk_widget_set_halign(group, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(page), group, FALSE, FALSE, 0);
        static const char *priorities[] = {"Low", "Normal", "High", NULL};
        priority = combo_box("Priority", priorities);
        gtk_widget_set_size_request(priority, 160, -1);
        gtk_box_pack_start(GTK_BOX(page), priority, FALSE, FALSE, 0);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new("General"));
        static const char *archive[] = {"A week", "A month", NULL};
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), combo_box("Archive after", archive),
                                 gtk_label_new("Advanced"));
        gtk_box_pack_start(GTK_BOX(box), notebook, FALSE, FALSE, 0);
        add_control(priority, "Priority");
    }

    if (keypad) {
        GtkWidget *keys = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(keys), 16);
        static const char *key_names[] = {"7", "8", "9", "/", "=", "."};
        for (int i = 0; i < 6; ++i) {
            GtkWidget *key = gtk_button_new_with_label(key_names[i]);
            gtk_widget_set_size_request(key, 40, 36);
            gtk_box_pack_start(GTK_BOX(keys), key, FALSE, FALSE, 0);
            g_signal_connect(key, "clicked", G_CALLBACK(on_activate), (gpointer)key_names[i]);
            add_control(key, key_names[i]);
        }
        gtk_box_pack_start(GTK_BOX(box), keys, FALSE, FALSE, 0);
    }

    g_signal_connect(window, "map-event", G_CALLBACK(schedule_report), NULL);
    g_signal_connect(window, "configure-event", G_CALLBACK(schedule_report), NULL);
    gtk_widget_show_all(window);
    if (repeat) {
        report_list_items(repeat);
        report_list_items(priority);
    }
    gtk_main();
    return 0;
}
