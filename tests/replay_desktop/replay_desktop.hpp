#pragma once
// A desktop of its own for the replay's platform tests and benchmark: a private X server with
// openbox, a private session bus (the accessibility bus starts on it on demand, its socket in a
// runtime folder of this desktop's own), and the test applications. This process is pointed at
// them, since libatspi reads its buses once.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/processes.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {

inline constexpr const char* kAppTitle = "Untitled - Replay Test App";

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

class ReplayDesktop {
public:
    ReplayDesktop();
    ~ReplayDesktop();
    // Empty when everything came up; otherwise what did not.
    const std::string& problem() const { return problem_; }
    const std::string& display() const { return display_; }
    // DISPLAY and the session bus, for children.
    std::map<std::string, std::string> env() const;
    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    std::filesystem::path runtime_;
    std::unique_ptr<PrivateXServer> x_;
    std::unique_ptr<BackgroundChild> bus_, wm_;
    std::string display_, bus_address_, problem_;
};

// Takes the window out of its maximized state and asks for its client area at (x, y) with that
// size; true once the window is within a frame's width of it (bounded).
bool place_window(const std::string& display, unsigned long window, int x, int y, int width, int height);

// The window on top of the window manager's stacking order (_NET_CLIENT_LIST_STACKING).
std::optional<unsigned long> top_of_stacking(const std::string& display);

// One running copy of tests/replay_desktop/apps/replay_test_app.c and what it logged.
class TestApp {
public:
    // `options` go before the title (e.g. {"--tree", "3000"}); `env` adds to the desktop's.
    TestApp(const ReplayDesktop& desktop, const std::string& title = kAppTitle,
            const std::vector<std::string>& options = {}, const std::map<std::string, std::string>& env = {});
    pid_t pid() const { return child_->pid(); }
    const std::string& title() const { return title_; }
    std::vector<std::string> lines() const;
    bool has_line(const std::string& line) const;
    // Waits (bounded) until the line was logged.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // The window is on screen and its layout logged; its X window id.
    std::optional<unsigned long> wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The last logged screen rectangle of "button", "list" or "entry".
    std::optional<ScreenBox> layout(const std::string& name) const;

private:
    std::string title_;
    std::filesystem::path log_;
    std::unique_ptr<BackgroundChild> child_;
};

// One running copy of tests/replay_desktop/apps/replay_qt_app.cpp, with `env` added.
class QtApp {
public:
    QtApp(const ReplayDesktop& desktop, const std::string& title, const std::map<std::string, std::string>& env = {});
    const std::string& title() const { return title_; }
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The window's X id once it is on screen.
    std::optional<unsigned long> wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    std::optional<ScreenBox> button() const;

private:
    std::vector<std::string> lines() const;
    std::string title_;
    std::filesystem::path log_;
    std::unique_ptr<BackgroundChild> child_;
};

// One running copy of tests/replay_desktop/apps/replay_web_app.c: a WebKitGTK window showing
// `page` (the HTML text, written to a file of the desktop's folder).
class WebApp {
public:
    WebApp(const ReplayDesktop& desktop, const std::string& title, const std::string& page);
    const std::string& title() const { return title_; }
    bool has_line(const std::string& line) const;
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::string title_;
    std::filesystem::path log_;
    std::unique_ptr<BackgroundChild> child_;
};

// A browser from Debian showing `page` from a file, started the way the README says so that
// replay sees its pages: while the accessibility bus is announced, Chromium also with
// --force-renderer-accessibility. A fresh profile each time, and everything that could reach
// the network pointed at a closed loopback port.
enum class Browser { Chromium, Firefox };

class BrowserWindow {
public:
    BrowserWindow(const ReplayDesktop& desktop, Browser browser, const std::string& page);
    bool running() const { return child_ && child_->running(); }

private:
    TempDir profile_;
    std::unique_ptr<BackgroundChild> child_;
};

// A title of one of the window manager's windows that contains `part`, once one does.
std::optional<std::string> wait_for_window_title(const std::string& part,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace pv::test
