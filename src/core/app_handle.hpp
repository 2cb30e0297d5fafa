#pragma once
// What the commands need of the desktop shell: the windows by label and events to the pages.
// The shell carries every operation out on its main thread; callers may be on any thread.
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv::core {

class WindowHandle {
public:
    virtual ~WindowHandle() = default;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status set_focus() = 0;
    // Loads a page of the application's own assets, e.g. "recorder.html?start=5".
    virtual Status navigate(const std::string& asset_path_and_query) = 0;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The window with that label, or nullptr when there is none.
    virtual std::shared_ptr<WindowHandle> window(std::string_view label) = 0;
    // Sends an event with a JSON payload to every window of the application.
    virtual void emit_all(std::string_view event, const std::string& payload_json) = 0;
};

// The application handle of the headless driver: no windows, events go nowhere.
class HeadlessAppHandle final : public AppHandle {
public:
    std::shared_ptr<WindowHandle> window(std::string_view) override { return nullptr; }
    void emit_all(std::string_view, const std::string&) override {}
};

}  // namespace pv::core
