/*
 * A small GTK 3 window for the replay's desktop tests: something to find by name, click,
 * scroll and type into, which says on standard output what happened to it.
 *
 *   replay_test_app [--tree ROWS | --canvas] [TITLE]
 *
 * Window title: TITLE, by default "Untitled - Replay Test App" (its application name, the last
 * " - " piece, is "Replay Test App").
 * Contents, top to bottom: a push button labelled "Save report"; a list of 200 rows ("Row 1" ...
 * "Row 200") in a scrolled pane 160 pixels high; a text entry whose accessible name is
 * "Report text". The entry has the keyboard focus at start. With --tree, a tree view of ROWS
 * rows ("Item 1" ...) in two columns takes the list's place: the kind of big table that a
 * lookup must not read row by row. With --canvas the window holds nothing but a drawing area
 * that paints a heading "Invoices" and two framed buttons, "Send invoice" and "Cancel": words
 * on the screen with no accessible element of their own (the area has no name, no children).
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
 * With --canvas, in place of the three layout lines and "clicked":
 *   layout send <x> <y> <w> <h>        screen rectangle of the painted "Send invoice" button
 *   pressed <word>                     a press on a painted button ("Send invoice", "Cancel")
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app_log.h"

static GtkWidget *button, *scroller, *entry, *canvas;
static gboolean on_screen;

/* The canvas's painted buttons, in the drawing area's own pixels. */
struct painted {
    const char *word;
    int x, y, width, height;
};
static const struct painted painted_buttons[] = {
    {"Send invoice", 40, 110, 200, 44},
    {"Cancel", 270, 110, 130, 44},
};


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
    if (canvas) {
        GtkWidget *top = gtk_widget_get_toplevel(canvas);
        int wx = 0, wy = 0, ox = 0, oy = 0;
        if (!gtk_widget_translate_coordinates(canvas, top, 0, 0, &wx, &wy)) return;
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        const struct painted *send = &painted_buttons[0];
        int k = gtk_widget_get_scale_factor(canvas);
        say("layout send %d %d %d %d", k * (ox + wx + send->x), k * (oy + wy + send->y), k * send->width,
            k * send->height);
        return;
    }
    log_layout_of("button", button);
    log_layout_of("list", scroller);
    log_layout_of("entry", entry);
}

/* Dark words on light ground, as a drawn toolkit or a game's menu paints them. */
static gboolean on_draw(GtkWidget *area, cairo_t *cr, gpointer data) {
    (void)data;
    int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 22);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 40, 70);
    cairo_show_text(cr, "Invoices");
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 16);
    for (size_t i = 0; i < sizeof painted_buttons / sizeof painted_buttons[0]; ++i) {
        const struct painted *b = &painted_buttons[i];
        cairo_set_source_rgb(cr, 0.86, 0.88, 0.92);
        cairo_rectangle(cr, b->x, b->y, b->width, b->height);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.47, 0.52);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_text_extents_t e;
        cairo_text_extents(cr, b->word, &e);
        cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
        cairo_move_to(cr, b->x + (b->width - e.width) / 2 - e.x_bearing, b->y + (b->height - e.height) / 2 - e.y_bearing);
        cairo_show_text(cr, b->word);
    }
    return TRUE;
}

static gboolean on_canvas_press(GtkWidget *area, GdkEventButton *event, gpointer data) {
    (void)area;
    (void)data;
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    for (size_t i = 0; i < sizeof painted_buttons / sizeof painted_buttons[0]; ++i) {
        const struct painted *b = &painted_buttons[i];
        if (event->x >= b->x && event->x < b->x + b->width && event->y >= b->y && event->y < b->y + b->height)
            say("pressed %s", b->word);
    }
    return TRUE;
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
    gboolean drawn = FALSE;
    int next = 1;
    if (argc > 2 && strcmp(argv[1], "--tree") == 0) {
        tree_rows = atoi(argv[2]);
        next = 3;
    } else if (argc > 1 && strcmp(argv[1], "--canvas") == 0) {
        drawn = TRUE;
        next = 2;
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

    if (drawn) {
        canvas = gtk_drawing_area_new();
        gtk_widget_add_events(canvas, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(canvas, "draw", G_CALLBACK(on_draw), NULL);
        g_signal_connect(canvas, "button-press-event", G_CALLBACK(on_canvas_press), NULL);
        gtk_container_add(GTK_CONTAINER(window), canvas);
        gtk_widget_show_all(window);
        gtk_main();
        return 0;
    }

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
