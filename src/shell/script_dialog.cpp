#include "shell/script_dialog.hpp"

#include <gtk/gtk.h>

namespace pv::shell {

namespace {

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* script = static_cast<WebKitScriptDialog*>(data);
    if (webkit_script_dialog_get_dialog_type(script) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(script, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also reached when the main window goes with the dialog still open: the page gets its answer
// (a "no") either way.
void on_destroy(GtkWidget*, gpointer data) {
    auto* script = static_cast<WebKitScriptDialog*>(data);
    webkit_script_dialog_close(script);
    webkit_script_dialog_unref(script);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer) {
    auto type = webkit_script_dialog_get_dialog_type(script);
    // Prompts and leave-page questions are used by no page; the web view keeps them.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_CLOSE, "%s",
        webkit_script_dialog_get_message(script));
    gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), confirm ? GTK_RESPONSE_OK : GTK_RESPONSE_CLOSE);
    // Answered from the dialog's own signals, so the main loop goes on running meanwhile.
    webkit_script_dialog_ref(script);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), script);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), script);
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace

void use_own_script_dialogs(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace pv::shell
