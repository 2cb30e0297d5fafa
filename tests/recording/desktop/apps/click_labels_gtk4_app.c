/*
 * A GTK 4 window of ordinary controls for the recorder's click-label tests, drawn the way
 * current GNOME applications are: a header bar of its own (no window manager frame), buttons
 * and an entry below it. GTK 4 reports accessible extents relative to its window, so the
 * window's place on the screen must come from elsewhere.
 *
 *   click_labels_gtk4_app [--retitle] [--popups] [--rows <n>] [--keypad]
 *
 * With --retitle each click on a control renames the window "<control> - Click Labels GTK 4",
 * so a recording starts a new step after every click.
 * With --popups the window gains GTK 4's popovers, each drawn in a surface of its own over the
 * window: a menu bar whose "File" opens a popover menu ("New window", "Print preview",
 * "Close"), a menu button "Actions" in the row of buttons ("Archive", "Duplicate", "Export
 * PDF"), a drop-down "Repeat" ("Daily", "Weekly", "Monthly") below the form, and below it a
 * list of settings, as a preferences window shows them, whose second row holds a drop-down
 * "Units" ("Metric", "Imperial") (11 controls in all).
 * --rows puts a scrolled list of <n> plain rows beside the list of settings.
 * With --keypad a grid of 80 keys "K1" to "K80" (10 a row) follows the form, wider than a walk
 * through every child's extents takes on: GTK 4 answers "accessible at point" only with keys
 * something has asked for before, and nothing has asked for these.
 *
 * Standard output, flushed per line, in device pixels (also at GDK_SCALE=2):
 *   ready                              the window is on screen; again after each move
 *   origin <x> <y>                     the window's top-left corner on the screen
 *   control <x> <y> <w> <h> <name>     screen rectangle of a control and its accessible name;
 *                                      after each "ready", per control
 *   item <x> <y> <w> <h> <name>        screen rectangle of an item of a popover once it is open
 *   clicked <name>                     a button, the entry or what opens a popover was clicked
 *                                      (pressed), a menu item activated or a drop-down item chosen
 */
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include "../../../replay_desktop/apps/app_log.h"

#define MAX_CONTROLS 96
#define KEYS 80

static GtkWidget *window;
static GtkWidget *controls[MAX_CONTROLS];
static const char *names[MAX_CONTROLS];
static int n_controls;
static gboolean retitle, popups, keypad;
static int plain_rows;
static GtkWidget *repeat;
static GtkWidget *shown_popover;
static int shown_x = -100000, shown_y = -100000;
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

/* A press on a widget that handles its clicks itself (one that opens a popover) is logged as a
 * click on it. */
static void log_presses(GtkWidget *widget, const char *name) {
    GtkGesture *press = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(on_press), (gpointer)name);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(press));
}

static void add_control(GtkWidget *widget, const char *name) {
    if (n_controls < MAX_CONTROLS) {
        controls[n_controls] = widget;
        names[n_controls] = name;
        ++n_controls;
    }
}

/* The surface's place on the screen, from the X server: GTK 4 itself does not know it. */
static gboolean native_origin(GtkNative *native, int *x, int *y) {
    GdkSurface *surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return FALSE;
    Display *dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window child = 0;
    return XTranslateCoordinates(dpy, gdk_x11_surface_get_xid(surface), DefaultRootWindow(dpy), 0, 0, x, y, &child);
}

static gboolean surface_origin(int *x, int *y) { return native_origin(GTK_NATIVE(window), x, y); }

/* A widget's screen rectangle in device pixels, inside the native surface drawn at (ox, oy). */
static gboolean screen_box(GtkWidget *widget, GtkNative *native, int ox, int oy, int *x, int *y, int *w, int *h) {
    int k = gtk_widget_get_scale_factor(widget);
    double sx = 0, sy = 0;
    graphene_rect_t b;
    gtk_native_get_surface_transform(native, &sx, &sy);
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &b)) return FALSE;
    *x = ox + (int)(k * (sx + b.origin.x));
    *y = oy + (int)(k * (sy + b.origin.y));
    *w = (int)(k * b.size.width);
    *h = (int)(k * b.size.height);
    return TRUE;
}

static void report(int ox, int oy) {
    say("ready");
    say("origin %d %d", ox, oy);
    for (int i = 0; i < n_controls; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (screen_box(controls[i], GTK_NATIVE(window), ox, oy, &x, &y, &w, &h))
            say("control %d %d %d %d %s", x, y, w, h, names[i]);
    }
}

/* The text an item of a popover shows: a menu item's own text, else its first label's. */
static const char *item_text(GtkWidget *item) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(item), "GtkModelButton") == 0) {
        GtkWidget *label = NULL;
        for (GtkWidget *c = gtk_widget_get_first_child(item); c && !label; c = gtk_widget_get_next_sibling(c))
            if (GTK_IS_LABEL(c)) label = c;
        return label ? gtk_label_get_text(GTK_LABEL(label)) : NULL;
    }
    for (GtkWidget *c = gtk_widget_get_first_child(item); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_LABEL(c)) return gtk_label_get_text(GTK_LABEL(c));
        const char *inner = item_text(c);
        if (inner) return inner;
    }
    return NULL;
}

static gboolean is_item(GtkWidget *widget) {
    const char *type = G_OBJECT_TYPE_NAME(widget);
    return g_strcmp0(type, "GtkModelButton") == 0 || g_strcmp0(type, "GtkListItemWidget") == 0;
}

/* Whether every shown item below `widget` has its size: a popover is mapped before its layout. */
static gboolean items_laid_out(GtkWidget *widget) {
    for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (is_item(c) ? gtk_widget_get_mapped(c) && (gtk_widget_get_width(c) <= 1 || gtk_widget_get_height(c) <= 1)
                       : !items_laid_out(c))
            return FALSE;
    return TRUE;
}

/* Menu items and the rows of a drop-down's list, below `widget`. */
static void report_items(GtkWidget *widget, GtkNative *native, int ox, int oy) {
    for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (is_item(c)) {
            const char *text = item_text(c);
            int x = 0, y = 0, w = 0, h = 0;
            if (text && gtk_widget_get_mapped(c) && screen_box(c, native, ox, oy, &x, &y, &w, &h))
                say("item %d %d %d %d %s", x, y, w, h, text);
        } else {
            report_items(c, native, ox, oy);
        }
    }
}

/* The open popover below `widget` (they are children of what opened them), if any. */
static GtkWidget *open_popover(GtkWidget *widget) {
    for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_POPOVER(c) && gtk_widget_get_mapped(c)) return c;
        GtkWidget *inner = open_popover(c);
        if (inner) return inner;
    }
    return NULL;
}

/* A popover's items, once it is open and laid out, and again when it lands elsewhere. */
static void watch_popovers(void) {
    GtkWidget *popover = open_popover(window);
    if (popover && !items_laid_out(popover)) return;
    int x = 0, y = 0;
    if (popover && native_origin(GTK_NATIVE(popover), &x, &y) &&
        (popover != shown_popover || x != shown_x || y != shown_y)) {
        report_items(popover, GTK_NATIVE(popover), x, y);
        shown_x = x;
        shown_y = y;
    }
    shown_popover = popover;
    if (!popover) shown_x = shown_y = -100000;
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
    if (popups) watch_popovers();
    return G_SOURCE_CONTINUE;
}

static void on_action(GSimpleAction *action, GVariant *parameter, gpointer name) {
    (void)action;
    (void)parameter;
    clicked(name);
}

static void on_selected(GObject *dropdown, GParamSpec *pspec, gpointer data) {
    (void)pspec;
    (void)data;
    GtkStringObject *item = gtk_drop_down_get_selected_item(GTK_DROP_DOWN(dropdown));
    if (item) clicked(gtk_string_object_get_string(item));
}

/* A menu of `n` items, each an action of the window's "menu" group that logs its label. */
static GMenuModel *action_menu(GSimpleActionGroup *group, const char *const *labels, const char *const *actions,
                               int n) {
    GMenu *menu = g_menu_new();
    for (int i = 0; i < n; ++i) {
        GSimpleAction *action = g_simple_action_new(actions[i], NULL);
        g_signal_connect(action, "activate", G_CALLBACK(on_action), (gpointer)labels[i]);
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
        char *detailed = g_strdup_printf("menu.%s", actions[i]);
        g_menu_append(menu, labels[i], detailed);
        g_free(detailed);
    }
    return G_MENU_MODEL(menu);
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

    GSimpleActionGroup *group = g_simple_action_group_new();
    gtk_widget_insert_action_group(window, "menu", G_ACTION_GROUP(group));
    if (popups) {
        static const char *const file_labels[] = {"New window", "Print preview", "Close"};
        static const char *const file_actions[] = {"new-window", "print-preview", "close"};
        GMenu *bar = g_menu_new();
        GMenuModel *file = action_menu(group, file_labels, file_actions, 3);
        g_menu_append_submenu(bar, "File", file);
        GtkWidget *menubar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(bar));
        gtk_box_append(GTK_BOX(box), menubar);
        /* The bar's items are widgets of its own. */
        add_control(gtk_widget_get_first_child(menubar), "File");
        log_presses(gtk_widget_get_first_child(menubar), "File");
        g_object_unref(file);
        g_object_unref(bar);
    }

    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    static const char *tools[] = {"New", "Open", "Save", "Print"};
    for (int i = 0; i < 4; ++i) {
        GtkWidget *button = gtk_button_new_with_label(tools[i]);
        g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), (gpointer)tools[i]);
        gtk_box_append(GTK_BOX(row), button);
        add_control(button, tools[i]);
    }
    if (popups) {
        static const char *const labels[] = {"Archive", "Duplicate", "Export PDF"};
        static const char *const actions[] = {"archive", "duplicate", "export-pdf"};
        GMenuModel *model = action_menu(group, labels, actions, 3);
        GtkWidget *actions_button = gtk_menu_button_new();
        gtk_menu_button_set_label(GTK_MENU_BUTTON(actions_button), "Actions");
        gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(actions_button), model);
        gtk_box_append(GTK_BOX(row), actions_button);
        add_control(actions_button, "Actions");
        log_presses(actions_button, "Actions");
        g_object_unref(model);
    }
    g_object_unref(group);
    gtk_box_append(GTK_BOX(box), row);

    GtkWidget *entry = gtk_entry_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Customer name", -1);
    log_presses(entry, "Customer name");
    gtk_box_append(GTK_BOX(box), entry);
    add_control(entry, "Customer name");

    GtkWidget *send = gtk_button_new_with_label("Send reminder");
    gtk_widget_set_halign(send, GTK_ALIGN_END);
    g_signal_connect(send, "clicked", G_CALLBACK(on_clicked), "Send reminder");
    gtk_box_append(GTK_BOX(box), send);
    add_control(send, "Send reminder");

    if (popups) {
        static const char *const repeats[] = {"Daily", "Weekly", "Monthly", NULL};
        repeat = gtk_drop_down_new_from_strings(repeats);
        gtk_accessible_update_property(GTK_ACCESSIBLE(repeat), GTK_ACCESSIBLE_PROPERTY_LABEL, "Repeat", -1);
        gtk_widget_set_halign(repeat, GTK_ALIGN_START);
        g_signal_connect(repeat, "notify::selected", G_CALLBACK(on_selected), NULL);
        gtk_box_append(GTK_BOX(box), repeat);
        add_control(repeat, "Repeat");
        log_presses(repeat, "Repeat");
    }

    if (popups) {
        GtkWidget *lists = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        GtkWidget *settings = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(settings), GTK_SELECTION_NONE);
        gtk_widget_set_hexpand(settings, TRUE);
        gtk_widget_set_valign(settings, GTK_ALIGN_START);
        gtk_list_box_append(GTK_LIST_BOX(settings), gtk_label_new("Show totals"));
        GtkWidget *units_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        GtkWidget *units_label = gtk_label_new("Units");
        gtk_widget_set_hexpand(units_label, TRUE);
        gtk_widget_set_halign(units_label, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(units_row), units_label);
        static const char *const units_names[] = {"Metric", "Imperial", NULL};
        GtkWidget *units = gtk_drop_down_new_from_strings(units_names);
        gtk_accessible_update_property(GTK_ACCESSIBLE(units), GTK_ACCESSIBLE_PROPERTY_LABEL, "Units", -1);
        g_signal_connect(units, "notify::selected", G_CALLBACK(on_selected), NULL);
        gtk_box_append(GTK_BOX(units_row), units);
        gtk_list_box_append(GTK_LIST_BOX(settings), units_row);
        gtk_list_box_append(GTK_LIST_BOX(settings), gtk_label_new("Round to cents"));
        add_control(units, "Units");
        log_presses(units, "Units");
        gtk_box_append(GTK_BOX(lists), settings);
        if (plain_rows > 0) {
            GtkWidget *many = gtk_list_box_new();
            for (int i = 0; i < plain_rows; ++i) {
                char *text = g_strdup_printf("Invoice %d", i + 1);
                gtk_list_box_append(GTK_LIST_BOX(many), gtk_label_new(text));
                g_free(text);
            }
            GtkWidget *scrolled = gtk_scrolled_window_new();
            gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), many);
            gtk_widget_set_size_request(scrolled, 160, 120);
            gtk_box_append(GTK_BOX(lists), scrolled);
        }
        gtk_box_append(GTK_BOX(box), lists);
    }

    if (keypad) {
        static char key_names[KEYS][8];
        GtkWidget *grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
        for (int i = 0; i < KEYS; ++i) {
            g_snprintf(key_names[i], sizeof key_names[i], "K%d", i + 1);
            GtkWidget *key = gtk_button_new_with_label(key_names[i]);
            g_signal_connect(key, "clicked", G_CALLBACK(on_clicked), key_names[i]);
            gtk_grid_attach(GTK_GRID(grid), key, i % 10, i / 10, 1, 1);
            add_control(key, key_names[i]);
        }
        gtk_box_append(GTK_BOX(box), grid);
    }

    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(200, watch, NULL);
}

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (g_strcmp0(argv[i], "--retitle") == 0) retitle = TRUE;
        else if (g_strcmp0(argv[i], "--popups") == 0)
            popups = TRUE;
        else if (g_strcmp0(argv[i], "--rows") == 0 && i + 1 < argc)
            plain_rows = atoi(argv[++i]);
        else if (g_strcmp0(argv[i], "--keypad") == 0)
            keypad = TRUE;
    GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    /* Our own options are not the application's. */
    char *plain[] = {argv[0], NULL};
    int status = g_application_run(G_APPLICATION(app), 1, plain);
    g_object_unref(app);
    return status;
}
