#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "shell/logic/bridge_protocol.hpp"
#include "shell/main_thread.hpp"
#include "shell/script_dialog.hpp"
#include "shell/shell_impl.hpp"

namespace pv::shell {

namespace {

// A main-loop source that loads the hidden windows' pages (once, whichever source comes first).
gboolean load_deferred_pages_source(gpointer impl) {
    static_cast<Shell::Impl*>(impl)->load_deferred_pages();
    return G_SOURCE_REMOVE;
}

constexpr const char* kScheme = "parvolin";
// The latest a hidden window's page waits for the first page's first command.
constexpr guint kDeferredPagesBoundMs = 2000;

// ---- the app's own scheme ------------------------------------------------------------------

void finish_with_text(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string origin_slash = std::string(context::kAppOrigin) + "/";
    if (!is_app_uri(uri)) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        finish_with_text(request, 404, "Not Found", "asset not found: " + std::string(path ? path : uri));
        return;
    }
    auto asset = impl->setup.context.assets.lookup(std::string_view(uri).substr(origin_slash.size() - 1));
    if (!asset) {
        finish_with_text(request, 404, "Not Found", asset.error());
        return;
    }
    // The decoded bytes live as long as the table, so the stream borrows them.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(asset->bytes->data(), static_cast<gssize>(asset->bytes->size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes->size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- the X11 backend -------------------------------------------------------------------------

// Recording, input and the overlay's keep-on-top are X11 facilities: GTK must open an X11
// display even on a Wayland session (through the desktop's X11 compatibility). GDK_BACKEND
// overrides the allowed backends and reaches the web processes, so it is set for good; the
// user's own value is kept for the programs the shell opens for the user (the browser).
std::optional<std::string>& users_gdk_backend() {
    static std::optional<std::string> value;
    return value;
}

bool init_gtk_on_x11() {
    if (const char* before = g_getenv("GDK_BACKEND")) users_gdk_backend() = before;
    g_setenv("GDK_BACKEND", "x11", TRUE);
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr);
}

void open_in_browser(const char* uri) {
    GAppLaunchContext* launch = g_app_launch_context_new();
    if (users_gdk_backend())
        g_app_launch_context_setenv(launch, "GDK_BACKEND", users_gdk_backend()->c_str());
    else
        g_app_launch_context_unsetenv(launch, "GDK_BACKEND");
    g_app_info_launch_default_for_uri(uri, launch, nullptr);
    g_object_unref(launch);
}

// ---- navigation ----------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (judge_navigation(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
        case NavigationVerdict::Allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationVerdict::OpenInBrowser:
            open_in_browser(uri);
            webkit_policy_decision_ignore(decision);
            break;
        case NavigationVerdict::Ignore:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

// ---- pointer presses, for moving a window with the pointer -----------------------------------

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        w->press = ShellWindow::Press{event->button, event->x_root, event->y_root, event->time};
    }
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<ShellWindow*>(data)->press.reset();
    return FALSE;
}

// ---- the web view's own menu ---------------------------------------------------------------

// Its Reload would reset a page mid-recording while the core goes on recording; its other
// entries (Back, Inspect) have no place in the application either.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// ---- window closing ------------------------------------------------------------------------

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (w->label == "main") {
        // Closing the main window ends the application, the hidden overlay with it.
        w->shell->exit_code = 0;
        gtk_main_quit();
        return FALSE;
    }
    // The overlay has no frame; if the desktop asks it to close, it only hides, so a recording
    // never loses its stop button for good.
    gtk_widget_hide(widget);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->window = nullptr;
    w->view = nullptr;
}

}  // namespace

// ---- replies -----------------------------------------------------------------------------------

PendingReply::PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
    : reply(webkit_script_message_reply_ref(r)), ctx(JSC_CONTEXT(g_object_ref(c))) {}

PendingReply::~PendingReply() {
    auto* r = reply;
    auto* c = ctx;
    on_main([r, c] {
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
    });
}

void PendingReply::answer(const std::shared_ptr<PendingReply>& self, std::string text) {
    on_main([self, text = std::move(text)] {
        if (self->answered) return;
        self->answered = true;
        JSCValue* value = jsc_value_new_string(self->ctx, text.c_str());
        webkit_script_message_reply_return_value(self->reply, value);
        g_object_unref(value);
    });
}

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!w->view || !jsc_value_is_string(value)) {
        PendingReply::answer(pending, reply_err(kRefusedText));
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    std::string text = raw ? raw : "";
    g_free(raw);
    if (!w->shell->deferred_pages_scheduled) {
        // After this message has been routed: the page that sent it comes first.
        w->shell->deferred_pages_scheduled = true;
        g_idle_add(load_deferred_pages_source, w->shell);
    }
    auto msg = parse_bridge_message(text);
    if (!msg) {
        PendingReply::answer(pending, reply_err(kRefusedText));
        return TRUE;
    }
    const char* uri = webkit_web_view_get_uri(w->view);
    auto* impl = w->shell;
    auto decision = route_message(*msg, impl->setup.invoke_key, w->label, uri ? uri : "",
                                  impl->setup.context.permissions, impl->implemented_plugins);
    switch (decision.route) {
        case Route::Refused:
            PendingReply::answer(pending, reply_err(decision.error));
            break;
        case Route::Plugin:
            impl->run_plugin(*w, decision.plugin_command, msg->args, [pending](core::Reply r) {
                PendingReply::answer(pending, r ? reply_ok(*r) : reply_err(r.error()));
            });
            break;
        case Route::Core: {
            std::string name = msg->cmd;
            core::Request request{std::move(msg->cmd), std::move(msg->args), msg->bytes, impl->app,
                                  [pending](core::Reply r) {
                                      PendingReply::answer(pending, r ? reply_ok(*r) : reply_err(r.error()));
                                  }};
            if (!impl->setup.command_handler || !impl->setup.command_handler(std::move(request)))
                PendingReply::answer(pending, reply_err(commands::not_found_text(name)));
            break;
        }
    }
    return TRUE;
}

}  // namespace

// ---- windows -----------------------------------------------------------------------------------

ShellWindow* Shell::Impl::find(std::string_view label) {
    for (auto& w : windows)
        if (w->label == label && w->window) return w.get();
    return nullptr;
}

Status Shell::Impl::create_window(const context::WindowDef& def) {
    auto w = std::make_unique<ShellWindow>();
    w->label = def.label;
    w->shell = this;

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    w->ucm = ucm;
    const char* allow[] = {"parvolin://localhost/*", nullptr};
    std::string script = bridge_script(setup.invoke_key);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, user_script);
    webkit_user_script_unref(user_script);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kMessageHandlerName, nullptr))
        return Error{"the page bridge of window \"" + def.label + "\" could not be registered"};
    g_signal_connect(ucm, ("script-message-with-reply-received::" + std::string(kMessageHandlerName)).c_str(),
                     G_CALLBACK(on_script_message), w.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return Error{"the window \"" + def.label + "\" could not be created"};
    w->window = window;
    gtk_window_set_title(GTK_WINDOW(window), def.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), def.size.width, def.size.height);
    if (def.min_size) {
        GdkGeometry geometry{};
        geometry.min_width = def.min_size->width;
        geometry.min_height = def.min_size->height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), def.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), def.decorated);
    gtk_window_set_keep_above(GTK_WINDOW(window), def.always_on_top);
    if (def.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (setup.context.icon) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(setup.context.icon->data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   context::kIconSize, context::kIconSize, context::kIconSize * 4,
                                                   nullptr, nullptr);
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    if (def.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
    }

    // Later windows share the first one's web process: same origin, one process less.
    WebKitWebView* related = windows.empty() ? nullptr : windows.front()->view;
    GtkWidget* view = GTK_WIDGET(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", ucm, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                        "user-content-manager", ucm, nullptr));
    w->view = WEBKIT_WEB_VIEW(view);
    if (def.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(w->view, &clear);
    }
    if (!def.resizable) gtk_widget_set_size_request(view, def.size.width, def.size.height);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    use_own_script_dialogs(w->view);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), w.get());
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), w.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), w.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w.get());
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);

    std::string uri = std::string(context::kAppOrigin) + "/" + def.page;
    if (def.visible) {
        webkit_web_view_load_uri(w->view, uri.c_str());
        gtk_widget_show(window);
        gtk_window_present(GTK_WINDOW(window));
    } else {
        w->deferred_uri = std::move(uri);
        // The hidden window exists on the display from the start, only unmapped.
        gtk_widget_realize(window);
    }
    windows.push_back(std::move(w));
    return Status::success();
}

void Shell::Impl::load_deferred_pages() {
    if (deferred_pages_loaded) return;
    deferred_pages_loaded = true;
    for (auto& w : windows) {
        if (!w->view || w->deferred_uri.empty()) continue;
        webkit_web_view_load_uri(w->view, w->deferred_uri.c_str());
        w->deferred_uri.clear();
    }
}

void Shell::Impl::emit(const std::string& event, const std::string& payload_json) {
    for (auto& w : windows) {
        if (!w->view) continue;
        auto it = w->listeners.find(event);
        if (it == w->listeners.end() || it->second.empty()) continue;
        // Name and payload travel as values; nothing from them is ever part of the script text.
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "e", g_variant_new_string(event.c_str()));
        g_variant_builder_add(&args, "{sv}", "p", g_variant_new_string(payload_json.c_str()));
        webkit_web_view_call_async_javascript_function(
            w->view, "window.__PV_SHELL__._emit(e, JSON.parse(p));", -1, g_variant_builder_end(&args), nullptr,
            nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                JSCValue* v =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (v) g_object_unref(v);
                if (error) g_error_free(error);
            },
            nullptr);
    }
}

// ---- the shell ---------------------------------------------------------------------------------

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::build(ShellSetup setup) {
    // Stored texts and numbers are written in the C locale; GTK must not switch it.
    gtk_disable_setlocale();
    if (!init_gtk_on_x11()) return Error{"the display could not be opened"};
    auto impl = std::make_unique<Impl>();
    impl->setup = std::move(setup);
    const auto& ctx = impl->setup.context;
    g_set_prgname("parvolin");
    g_set_application_name(ctx.product_name.c_str());

    // Web storage lives in WebKit's own persistent folders, shared by both windows.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), ctx.identifier.c_str(), "webview", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), ctx.identifier.c_str(), "webview", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    impl->web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(impl->web_context, kScheme, on_scheme_request, impl.get(), nullptr);

    impl->app = std::make_shared<GtkAppHandle>(impl.get());
    if (auto s = impl->init_plugins(); !s) return Error{s.error()};
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

Status Shell::create_windows() {
    for (const auto& def : impl_->setup.context.windows)
        if (auto s = impl_->create_window(def); !s) return s;
    g_timeout_add(kDeferredPagesBoundMs, load_deferred_pages_source, impl_.get());
    return Status::success();
}

std::shared_ptr<core::AppHandle> Shell::app_handle() { return impl_->app; }

int Shell::run() {
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Shell*>(data);
            if (auto s = self->create_windows(); !s) fatal_setup(s.error());
            if (self->impl_->setup.setup_step)
                if (auto s = self->impl_->setup.setup_step(); !s) fatal_setup(s.error());
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    return impl_->exit_code;
}

void Shell::evaluate(const std::string& label, const std::string& body,
                     const std::map<std::string, std::string>& string_args,
                     std::function<void(Result<std::string>)> done) {
    ShellWindow* w = impl_->find(label);
    if (!w) {
        done(Error{"no window \"" + label + "\""});
        return;
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [k, v] : string_args) g_variant_builder_add(&args, "{sv}", k.c_str(), g_variant_new_string(v.c_str()));
    auto* cb = new std::function<void(Result<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        w->view, body.c_str(), -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Result<std::string>)>> fn(
                static_cast<std::function<void(Result<std::string>)>*>(data));
            GError* error = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!v) {
                std::string text = error ? error->message : "the script failed";
                if (error) g_error_free(error);
                (*fn)(Error{text});
                return;
            }
            char* json = jsc_value_to_json(v, 0);
            std::string out = json ? json : "null";
            g_free(json);
            g_object_unref(v);
            (*fn)(out);
        },
        cb);
}

}  // namespace pv::shell
