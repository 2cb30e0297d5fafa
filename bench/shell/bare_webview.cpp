// The reference for the shell benchmark: the least a WebKitGTK program needs to serve one page
// from a custom scheme and answer one message from it. Prints "answered <ms since epoch>" once
// the page's message has been answered.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The module script posts 'hello' to the bench handler and writes the reply into the body once the
// promise resolves; every length below uses sizeof kPage - 1 to leave out the terminating NUL.
const char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title>"
    "<script type=module>window.webkit.messageHandlers.bench.postMessage('hello')"
    ".then(r => document.body.textContent = r);</script></head><body>waiting</body></html>";

// Wall-clock time rather than steady time, so the printed figure can be set against timestamps
// taken in another process.
long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Every request to the bench scheme gets the same page, whatever its path; the stream wraps kPage
// without a free function because the array is static.
void on_request(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kPage - 1);
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Answers each message with the same string holding JSON text and prints the time only after the
// reply has been handed to WebKit; returning TRUE marks the message as answered.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":false}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    std::printf("answered %lld\n", now_ms());
    std::fflush(stdout);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // An ephemeral data manager keeps nothing on disk between runs.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
    webkit_web_context_register_uri_scheme(context, "bench", on_request, nullptr, nullptr);
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // The name must match window.webkit.messageHandlers.bench in kPage and the signal detail on
    // the next line.
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bench", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 720);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Host and path are arbitrary, since on_request ignores them.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
    // Runs until the window is destroyed; answering the message does not end the program.
    gtk_main();
    return 0;
}
