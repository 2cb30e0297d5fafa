/*
 * A GTK 3 program that puts a picture on the clipboard and serves it, as an image viewer's
 * "Copy" does: GTK offers it in every picture format it can write, and as no text.
 *
 *   clipboard_picture_app WIDTH HEIGHT
 *
 * The picture is a WIDTH x HEIGHT colour pattern. It prints "ready" (flushed) once the
 * clipboard is its own, and runs until it is ended.
 */
#include <gtk/gtk.h>
#include <stdlib.h>

#include "app_log.h"

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    int width = argc > 2 ? atoi(argv[1]) : 64, height = argc > 2 ? atoi(argv[2]) : 48;
    GdkPixbuf *picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar *pixels = gdk_pixbuf_get_pixels(picture);
    int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            guchar *p = pixels + y * stride + x * 3;
            p[0] = (guchar)(x * 255 / width);
            p[1] = (guchar)(y * 255 / height);
            p[2] = (guchar)((x ^ y) & 0xff);
        }
    GtkClipboard *board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(board, picture);
    gdk_display_sync(gdk_display_get_default());
    say("ready");
    gtk_main();
    return 0;
}
