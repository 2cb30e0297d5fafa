// A GTK window of our own with known words, for the text-recognition tests and benchmark.
// It covers the screen from (0, 0), undecorated, and once drawn prints one JSON line per text
// it shows — {"text":"…","x":…,"y":…,"w":…,"h":…} with the ink rectangle of a label in screen
// pixels (x -1 when the place is not known, as inside a text view) — then "ready". It ends
// when its standard input closes.
//
// With --at X,Y,W,H the window takes that rectangle instead, and its first line is
// {"window":<X11 id>}. The painted scenes draw their words on a drawing area (nothing with an
// accessible name), in the default UI size; their rectangles are the words' ink in screen pixels.
//
//   pv_text_window labels|editor|settings|browser|blank|painted-light|painted-dark|painted-keypad|
//                  painted-dark-offsets [--at X,Y,W,H]
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Widget texts in the order the scene made them. report prints them in this order, after any
// painted words.
struct Shown {
    GtkWidget* widget;  // a label, or null for texts without a known place
    std::string text;
};
std::vector<Shown> g_shown;
// Set by the first report, so later timeouts queued by further draws print nothing.
bool g_reported = false;

// Writes s as a JSON string literal. Quotes and backslashes get a backslash before them, and a
// newline becomes the two characters \n.
void json_text(const std::string& s) {
    std::putchar('"');
    for (char c : s) {
        if (c == '"' || c == '\\') std::putchar('\\');
        if (c == '\n') {
            std::fputs("\\n", stdout);
            continue;
        }
        std::putchar(c);
    }
    std::putchar('"');
}

// A left-aligned label, packed into box when one is given. scene_labels passes null and places it
// itself. Its widget is recorded so report can measure its ink.
GtkWidget* label(GtkWidget* box, const char* text, const char* css_class = nullptr) {
    GtkWidget* l = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    if (css_class) gtk_style_context_add_class(gtk_widget_get_style_context(l), css_class);
    if (box) gtk_box_pack_start(GTK_BOX(box), l, FALSE, FALSE, 0);
    g_shown.push_back({l, text});
    return l;
}

// The recorded widget is the button's child label, because report measures only GtkLabel widgets.
// The button frame itself is not part of the rectangle.
GtkWidget* button(GtkWidget* box, const char* text) {
    GtkWidget* b = gtk_button_new_with_label(text);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    g_shown.push_back({gtk_bin_get_child(GTK_BIN(b)), text});
    return b;
}

GtkWidget* row(GtkWidget* parent, int spacing = 12) {
    GtkWidget* r = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
    gtk_box_pack_start(GTK_BOX(parent), r, FALSE, FALSE, 0);
    return r;
}

// Texts inside entries, the combo box and the text view. report prints them with x and y -1 and
// size 0.
void unplaced(const char* text) { g_shown.push_back({nullptr, text}); }

GtkWidget* entry(GtkWidget* box, const char* text, int chars) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(e), text);
    gtk_entry_set_width_chars(GTK_ENTRY(e), chars);
    gtk_box_pack_start(GTK_BOX(box), e, FALSE, FALSE, 0);
    unplaced(text);
    return e;
}

// Like button, it records the child label, so the text's place excludes the check box.
void check(GtkWidget* box, const char* text, bool on) {
    GtkWidget* c = gtk_check_button_new_with_label(text);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), on);
    gtk_box_pack_start(GTK_BOX(box), c, FALSE, FALSE, 0);
    g_shown.push_back({gtk_bin_get_child(GTK_BIN(c)), text});
}

// Big labels spread over the screen at fixed places.
void scene_labels(GtkWidget* root) {
    // GtkFixed puts each label at the given pixel offset inside root, whose 24 px border adds to
    // it on screen.
    GtkWidget* fixed = gtk_fixed_new();
    gtk_box_pack_start(GTK_BOX(root), fixed, TRUE, TRUE, 0);
    struct P {
        const char* text;
        int x, y;
    };
    // The "big" class makes these labels 24 px and black through the stylesheet in main.
    for (P p : {P{"Calculator", 120, 40}, P{"Save report", 700, 160}, P{"Network", 240, 420},
                P{"Open folder", 900, 600}}) {
        GtkWidget* l = label(nullptr, p.text, "big");
        gtk_fixed_put(GTK_FIXED(fixed), l, p.x, p.y);
    }
}

// Twelve lines of prose. The editor shows all of them, and the browser shows the first six as
// separate labels.
const char* kProse[] = {
    "The quarterly report is due on Friday, and the figures for March are still missing.",
    "Please check the invoice numbers against the ledger before you send anything out.",
    "Meeting notes: the team agreed to move the release to the second week of June.",
    "Open questions remain about the pricing of the premium plan and its trial period.",
    "Remember to archive the old project folders and to update the shared calendar.",
    "Customer feedback was mostly positive, although several people asked for dark mode.",
    "The backup job failed twice last night because the remote disk was almost full.",
    "Draft a short summary for the board and attach the spreadsheet with the totals.",
    "Order more printer paper, two boxes of pens and a new keyboard for reception.",
    "Travel plans: train to Leeds on Tuesday morning, hotel near the station, back Thursday.",
    "Ask Daniel whether the contract renewal has been signed by the supplier yet.",
    "The website survey closes at noon; export the answers and share them with marketing.",
};

// Only the menu, tab and status labels get places. The prose lines inside the text view are
// reported unplaced, since the view is not a label.
void scene_editor(GtkWidget* root) {
    GtkWidget* menu = row(root, 24);
    for (const char* m : {"File", "Edit", "View", "Search", "Tools", "Documents", "Help"}) label(menu, m);
    GtkWidget* tabs = row(root, 24);
    label(tabs, "notes.txt");
    label(tabs, "todo-list.md");
    GtkWidget* view = gtk_text_view_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(view), "editor");
    std::string all;
    for (const char* line : kProse) {
        all += line;
        all += '\n';
        unplaced(line);
    }
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), all.c_str(), -1);
    gtk_box_pack_start(GTK_BOX(root), view, TRUE, TRUE, 0);
    GtkWidget* status = row(root, 32);
    for (const char* s : {"Plain Text", "Tab Width: 4", "Ln 12, Col 38", "INS"}) label(status, s);
}

void scene_settings(GtkWidget* root) {
    label(root, "Network Settings", "title");
    GtkWidget* grid = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_box_pack_start(GTK_BOX(root), grid, FALSE, FALSE, 0);
    GtkWidget* r = row(grid);
    label(r, "Proxy server");
    entry(r, "proxy.example.org", 28);
    r = row(grid);
    label(r, "Port");
    entry(r, "8080", 8);
    r = row(grid);
    label(r, "Language");
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "English (United Kingdom)");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_box_pack_start(GTK_BOX(r), combo, FALSE, FALSE, 0);
    // The combo's text is drawn by the combo box, not by a recorded label, so it is unplaced.
    unplaced("English (United Kingdom)");
    check(grid, "Use secure connection", true);
    check(grid, "Remember password", false);
    check(grid, "Automatic updates", true);
    check(grid, "Send anonymous usage statistics", false);
    label(grid, "Changes take effect after the next restart.");
    GtkWidget* buttons = row(root);
    button(buttons, "Reset to defaults");
    button(buttons, "Cancel");
    button(buttons, "Apply");
}

// A row of buttons around an unplaced address entry, a title, link buttons, six prose labels and a
// row of action buttons.
void scene_browser(GtkWidget* root) {
    GtkWidget* bar = row(root, 8);
    button(bar, "Back");
    button(bar, "Forward");
    button(bar, "Reload");
    entry(bar, "https://docs.example.org/getting-started", 60);
    button(bar, "Bookmarks");
    label(root, "Getting started with the toolkit", "title");
    GtkWidget* links = row(root, 28);
    for (const char* l : {"Download", "Documentation", "Community forum", "Release notes", "Sign in"}) {
        GtkWidget* b = gtk_link_button_new_with_label("https://docs.example.org/", l);
        gtk_box_pack_start(GTK_BOX(links), b, FALSE, FALSE, 0);
        // As with button, the link button's child label is recorded so it can be measured.
        g_shown.push_back({gtk_bin_get_child(GTK_BIN(b)), l});
    }
    for (int i = 0; i < 6; ++i) label(root, kProse[i]);
    GtkWidget* actions = row(root);
    button(actions, "Subscribe");
    button(actions, "Read the guide");
    button(actions, "Contact support");
}

// The painted scenes: a menu bar, a toolbar of framed buttons and a form, laid out the way GTK
// lays out its widgets of the default theme (paddings of 8 px, buttons 6 px apart).
struct Painted {
    // The text is drawn with its layout origin at (x, y). report adds the ink offset inside the
    // layout to give the printed rectangle.
    std::string text;
    int x, y;      // layout origin in the drawing area
    bool framed;   // drawn inside a button's frame
    // The entry box is drawn whatever x the label has; only y follows the word.
    bool entry = false;  // an empty entry follows it at x 160
    int pad = 8;         // the frame's padding left and right of the text
    bool dark_face = false;  // a dark button (light text) whatever the window's theme
};
struct PaintedScene {
    bool dark = false;
    std::vector<Painted> words;
    GtkWidget* area = nullptr;
};
// One of the painted scenes fills this before gtk_main, and on_paint and report read it. area
// stays null for widget scenes, which is how report knows to skip painted words.
PaintedScene g_painted;

// Splits 0xRRGGBB into cairo's 0..1 channels. 0x2a2a2b gives about 0.165, 0.165, 0.169.
void paint_rgb(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// The same font and a fixed 96 dpi are used for painting, measuring and reporting. This keeps the
// rectangles report prints in step with what on_paint draws, whatever the display's font settings.
PangoLayout* painted_layout(GtkWidget* w, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(w, text.c_str());
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96);
    // The layout must be told its context changed, or it keeps the metrics from before the
    // resolution was set.
    pango_layout_context_changed(layout);
    return layout;
}

gboolean on_paint(GtkWidget* w, cairo_t* cr, gpointer) {
    const bool dark = g_painted.dark;
    // Fills the whole area with the window colour before anything else, since the area covers the
    // window.
    paint_rgb(cr, dark ? 0x2a2a2bu : 0xf6f5f4u);
    cairo_paint(cr);
    // Menu bar and toolbar strips a shade apart from the window, as themes draw them.
    paint_rgb(cr, dark ? 0x1f1f20u : 0xffffffu);
    // A strip 26 px tall across the full width, behind the menu words at y 4.
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), 26);
    cairo_fill(cr);
    for (const Painted& p : g_painted.words) {
        // A dark_face button is drawn with light text even when the window is light.
        const bool dark_word = g_painted.dark || p.dark_face;
        PangoLayout* layout = painted_layout(w, p.text);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        if (p.entry) {
            paint_rgb(cr, dark_word ? 0x202021u : 0xffffffu);
            // The 0.5 offsets put the 1 px stroke on whole pixels. The box runs from 7.5 px above
            // the text origin, 280 x 32.
            cairo_rectangle(cr, 160.5, p.y - 7.5, 280, 32);
            cairo_fill_preserve(cr);
            paint_rgb(cr, dark_word ? 0x1b1b1bu : 0xcdc7c2u);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        if (p.framed) {
            // Face colour: a dark button on a light window takes the dark window's background, any
            // frame on a dark window is 0x3a3a3c, and light frames are 0xe8e8e7.
            paint_rgb(cr, p.dark_face && !g_painted.dark ? 0x2a2a2bu : dark_word ? 0x3a3a3cu : 0xe8e8e7u);
            // The frame reaches pad px past the text's logical width on each side and 5.5 px above
            // it. With pad 8 and a 30 px word it is 30 + 16 + 1 = 47 px wide and logical height +
            // 11 tall.
            cairo_rectangle(cr, p.x - p.pad - 0.5, p.y - 5.5, logical.width + 2 * p.pad + 1, logical.height + 11);
            cairo_fill_preserve(cr);
            paint_rgb(cr, dark_word ? 0x1b1b1bu : 0xcdc7c2u);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // The text is painted last so it sits on top of any frame or entry box.
        paint_rgb(cr, dark_word ? 0xeeeeecu : 0x2e3436u);
        cairo_move_to(cr, p.x, p.y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    // FALSE lets GTK's own drawing of the area go on after this handler.
    return FALSE;
}

// Measures text with the same layout settings as on_paint, through a throwaway label. The scene
// builders use it to advance x by each word's width before the window is shown.
int painted_width(const char* text) {
    GtkWidget* probe = gtk_label_new(nullptr);
    PangoLayout* l = painted_layout(probe, text);
    int w = 0;
    pango_layout_get_pixel_size(l, &w, nullptr);
    g_object_unref(l);
    gtk_widget_destroy(probe);
    return w;
}

void painted_area(GtkWidget* root) {
    g_painted.area = gtk_drawing_area_new();
    // The words are drawn only by on_paint; nothing in the area is a label, so g_shown stays empty
    // for painted scenes.
    g_signal_connect(g_painted.area, "draw", G_CALLBACK(on_paint), nullptr);
    gtk_box_pack_start(GTK_BOX(root), g_painted.area, TRUE, TRUE, 0);
}

void scene_painted(GtkWidget* root, bool dark) {
    g_painted.dark = dark;
    auto& words = g_painted.words;
    // Menu items: 8 px padding on each side.
    int x = 8;
    for (const char* m : {"File", "Edit", "View", "Tools", "Help"}) {
        words.push_back({m, x, 4, false});
        // Each item advances by its width plus 8 px of padding on both sides. If "File" is 30 px
        // wide, "Edit" starts at 8 + 30 + 16 = 54.
        x += painted_width(m) + 16;
    }
    // Toolbar buttons: 8 px padding, a 1 px frame, 6 px apart.
    x = 14;
    for (const char* b : {"New", "Open", "Save", "Print", "Export PDF", "Share"}) {
        words.push_back({b, x, 42, true});
        // Advance is width + 8 padding + 2 frame + 6 gap + 8 padding. A 28 px word at 14 puts the
        // next button's text at 14 + 28 + 24 = 66.
        x += painted_width(b) + 8 + 2 + 6 + 8;
    }
    // A form: labels beside empty entries, then its buttons.
    int y = 100;
    for (const char* f : {"Customer", "Due date", "Amount", "Category", "Notes"}) {
        // Each form label has an entry box at x 160. Rows are 40 px apart from y 100, so after
        // five rows y is 300 and the buttons below sit at 308.
        words.push_back({f, 24, y, false, true});
        y += 40;
    }
    words.push_back({"Cancel", 480, y + 8, true});
    words.push_back({"Save draft", 560, y + 8, true});
    words.push_back({"Send reminder", 672, y + 8, true});
    painted_area(root);
}

// Keys of one character, 36 px wide and 6 px apart, the way a calculator lays out its rows:
// a light row, and the same row of dark keys below it.
void scene_painted_keypad(GtkWidget* root) {
    for (int row = 0; row < 2; ++row) {
        int x = 40;
        for (const char* k : {"7", "8", "9", "/", "=", "."}) {
            const int w = painted_width(k);
            // The key's text is centred in 36 px. A 7 px wide digit starts at x + 14, and pad 14
            // makes its frame 7 + 28 + 1 = 36 px wide.
            Painted key{k, x + (36 - w) / 2, 40 + 80 * row, true};
            key.pad = (36 - w) / 2;
            // Row 0 is light keys, and row 1 repeats them as dark keys 80 px lower.
            key.dark_face = row == 1;
            g_painted.words.push_back(key);
            x += 36 + 6;
        }
    }
    painted_area(root);
}

// Dark buttons (light text on #2a2a2b, about 30 px tall) on a light window, each at another
// offset from any 32-px grid: 0, 4, ..., 28 px across and down.
void scene_painted_dark_offsets(GtkWidget* root) {
    int i = 0;
    for (const char* b : {"Send reminder", "Save draft", "Archive", "Print", "Export PDF", "Share", "Cancel", "Apply"}) {
        // Button i sits at (64 + 4i, 128 + 68i). For i = 1 that is (68, 196), 4 px right of 64 and
        // 4 px below 192, both multiples of 32. i = 7 gives (92, 604), 28 px off in both
        // directions.
        Painted button{b, 64 + 4 * i, 128 + 64 * i + 4 * i, true};
        button.dark_face = true;
        g_painted.words.push_back(button);
        ++i;
    }
    painted_area(root);
}

// Prints each painted word, then each recorded widget text, as one JSON line in screen pixels,
// then "ready". TextScene reads up to that line.
gboolean report(gpointer) {
    if (g_reported) return G_SOURCE_REMOVE;
    g_reported = true;
    if (g_painted.area) {
        int ox = 0, oy = 0;
        // The drawing area's screen origin is added to each word's layout origin and to its ink
        // offset. Ink starts inside the layout box, below the line's top and after any side
        // bearing.
        gdk_window_get_origin(gtk_widget_get_window(g_painted.area), &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(g_painted.area, &a);
        for (const Painted& p : g_painted.words) {
            PangoLayout* layout = painted_layout(g_painted.area, p.text);
            PangoRectangle ink;
            pango_layout_get_pixel_extents(layout, &ink, nullptr);
            g_object_unref(layout);
            std::fputs("{\"text\":", stdout);
            json_text(p.text);
            std::printf(",\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}\n", ox + p.x + ink.x, oy + p.y + ink.y, ink.width,
                        ink.height);
        }
    }
    for (const Shown& s : g_shown) {
        int x = -1, y = -1, w = 0, h = 0;
        // Only mapped labels get a place. Buttons, check buttons and link buttons qualify through
        // their child label; every other text keeps x -1.
        if (s.widget && GTK_IS_LABEL(s.widget) && gtk_widget_get_mapped(s.widget)) {
            int ox = 0, oy = 0;
            gtk_label_get_layout_offsets(GTK_LABEL(s.widget), &ox, &oy);
            // Layout offsets are in the label's window; make them screen pixels.
            GtkWidget* top = gtk_widget_get_toplevel(s.widget);
            GtkAllocation a;
            gtk_widget_get_allocation(s.widget, &a);
            int tx = 0, ty = 0;
            gtk_widget_translate_coordinates(s.widget, top, 0, 0, &tx, &ty);
            int wx = 0, wy = 0;
            gdk_window_get_origin(gtk_widget_get_window(top), &wx, &wy);
            PangoRectangle ink;
            pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(s.widget)), &ink, nullptr);
            // Screen x is the toplevel's origin, plus the label's position in the toplevel, plus
            // where the layout starts inside the label's allocation, plus the ink offset.
            x = wx + tx + (ox - a.x) + ink.x;
            y = wy + ty + (oy - a.y) + ink.y;
            w = ink.width;
            h = ink.height;
        }
        std::fputs("{\"text\":", stdout);
        json_text(s.text);
        std::printf(",\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}\n", x, y, w, h);
    }
    // stdout is flushed after "ready", because the reader waits for that line over a pipe.
    std::puts("ready");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Each draw of the window queues a report 300 ms later. g_reported keeps the output to a single
// report.
gboolean on_draw(GtkWidget*, cairo_t*, gpointer) {
    // After the first frame has reached the X server.
    g_timeout_add(300, report, nullptr);
    return FALSE;
}

// Input is read and discarded. End of file or an error on standard input quits the main loop, so
// closing the child's input ends the window.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
    gchar buf[256];
    gsize n = 0;
    GIOStatus st = g_io_channel_read_chars(channel, buf, sizeof buf, &n, nullptr);
    if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // The scene defaults to labels. --at is recognised only as the second argument with all four
    // numbers; otherwise the window covers the first monitor.
    std::string scene = argc > 1 ? argv[1] : "labels";
    int at[4] = {0, 0, 0, 0};
    const bool placed = argc > 3 && std::strcmp(argv[2], "--at") == 0 &&
                        std::sscanf(argv[3], "%d,%d,%d,%d", &at[0], &at[1], &at[2], &at[3]) == 4;
    GtkCssProvider* css = gtk_css_provider_new();
    // The stylesheet applies to every widget on the screen. Painted words set their own font in
    // painted_layout and their colours in on_paint.
    gtk_css_provider_load_from_data(css,
                                    "window { background: #ffffff; }"
                                    "label { font-family: DejaVu Sans; font-size: 11pt; }"
                                    ".big { font-size: 24px; color: #000000; }"
                                    ".title { font-size: 20pt; font-weight: bold; }"
                                    ".editor { font-family: DejaVu Sans Mono; font-size: 11pt; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    GdkRectangle area;
    // Without --at the window takes the first monitor's size and is moved to (0, 0), the zeros in
    // at.
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    if (!placed) {
        at[2] = area.width;
        at[3] = area.height;
    }
    gtk_window_set_default_size(GTK_WINDOW(win), at[2], at[3]);
    gtk_window_move(GTK_WINDOW(win), at[0], at[1]);
    const bool painted = scene.rfind("painted-", 0) == 0;
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    // Painted scenes get no border, so drawing-area coordinates start at the window's corner.
    gtk_container_set_border_width(GTK_CONTAINER(root), painted ? 0 : 24);
    gtk_container_add(GTK_CONTAINER(win), root);
    if (scene == "labels") scene_labels(root);
    else if (scene == "editor") scene_editor(root);
    else if (scene == "settings") scene_settings(root);
    else if (scene == "browser") scene_browser(root);
    else if (scene == "painted-light") scene_painted(root, false);
    else if (scene == "painted-dark") scene_painted(root, true);
    else if (scene == "painted-keypad") scene_painted_keypad(root);
    else if (scene == "painted-dark-offsets") scene_painted_dark_offsets(root);
    else if (scene != "blank") {
        // An unknown scene exits with status 2 before a window is shown or anything is printed;
        // blank adds no content.
        std::fprintf(stderr, "unknown scene %s\n", scene.c_str());
        return 2;
    }
    g_signal_connect(win, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Standard input is read as raw bytes, with no encoding, so any input only keeps the watch
    // alive.
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(in, nullptr, nullptr);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
    gtk_widget_show_all(win);
    if (placed) {
        // The X11 id is printed before gtk_main, so it precedes every text line. TwoMonitors
        // compares it with the window under the pointer.
        std::printf("{\"window\":%lu}\n", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(win))));
        std::fflush(stdout);
    }
    gtk_main();
}
