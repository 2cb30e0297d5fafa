// The windows as the commands see them: every operation is carried out on the main loop, and
// the caller waits for it, so a command's steps happen in their order.
#include "common/fatal.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_impl.hpp"

namespace pv::shell {

namespace {

class GtkWindowHandle final : public core::WindowHandle {
public:
    GtkWindowHandle(Shell::Impl* impl, std::string label) : impl_(impl), label_(std::move(label)) {}

    Status minimize() override {
        return with_window([](ShellWindow& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
    }
    Status unminimize() override {
        return with_window([](ShellWindow& w) {
            gtk_window_deiconify(GTK_WINDOW(w.window));
            gtk_window_present(GTK_WINDOW(w.window));
        });
    }
    Status show() override {
        return with_window([](ShellWindow& w) { gtk_widget_show(w.window); });
    }
    Status hide() override {
        return with_window([](ShellWindow& w) { gtk_widget_hide(w.window); });
    }
    Status set_focus() override {
        // Presenting maps the window: a hide queued after the show must not be undone by it.
        return with_window([](ShellWindow& w) {
            if (gtk_widget_get_visible(w.window))
                gtk_window_present_with_time(GTK_WINDOW(w.window), gtk_get_current_event_time());
        });
    }
    Status navigate(const std::string& asset_path_and_query) override {
        std::string uri = std::string(context::kAppOrigin) + "/" + asset_path_and_query;
        return with_window([uri](ShellWindow& w) {
            w.deferred_uri.clear();  // a page asked for now replaces the one held back
            webkit_web_view_load_uri(w.view, uri.c_str());
        });
    }

private:
    template <class F>
    Status with_window(F op) {
        auto* impl = impl_;
        std::string label = label_;
        return on_main_wait([impl, label, op]() -> Status {
            ShellWindow* w = impl->find(label);
            if (!w) return Error{"the window \"" + label + "\" is closed"};
            op(*w);
            return Status::success();
        });
    }
    Shell::Impl* impl_;
    std::string label_;
};

}  // namespace

std::shared_ptr<core::WindowHandle> GtkAppHandle::window(std::string_view label) {
    auto* impl = impl_;
    std::string name(label);
    auto exists = std::make_shared<bool>(false);
    auto found = on_main_wait([impl, name, exists]() -> Status {
        *exists = impl->find(name) != nullptr;
        return Status::success();
    });
    if (!found || !*exists) return nullptr;
    return std::make_shared<GtkWindowHandle>(impl_, std::move(name));
}

void GtkAppHandle::emit_all(std::string_view event, const std::string& payload_json) {
    auto* impl = impl_;
    on_main([impl, e = std::string(event), payload_json] { impl->emit(e, payload_json); });
}

void fatal_setup(const std::string& error) { fatal("Failed to setup app: " + error); }

}  // namespace pv::shell
