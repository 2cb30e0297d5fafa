/*
 * Brings up a private desktop for tests and starts the applications that are tested on it. The
 * constructor starts an X server, a session bus and openbox in that order, waits for each one
 * before starting the next, and finally points this process's own environment at them. The app
 * wrappers start children with the desktop's environment plus their own variables, and each child
 * logs to a file in the desktop's folder. Every query re-reads that whole file, so results reflect
 * whatever has been logged so far. The X helpers open and close their own connection on every
 * call.
 */
#include "replay_desktop.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <sstream>

#include "common/files.hpp"
#include "platform/linux/window_list_x11.hpp"

// Last: Xlib's macros (Status, None) would hide names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pv::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A format-32 property of the root window, as longs.
std::vector<unsigned long> root_longs(Display* dpy, const char* name, Atom type) {
    std::vector<unsigned long> out;
    // Passing True asks Xlib to return None rather than create the atom; if no client has created
    // the atom yet, the property cannot exist, so the result is empty.
    Atom prop = XInternAtom(dpy, name, True);
    if (prop == None) return out;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length argument counts 32-bit units, so at most 4096 entries are read. Nothing is
    // returned unless the property has the requested type and format 32.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), prop, 0, 4096, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
    // Freed whether or not the format matched, since Xlib may return data in either case.
    if (data) XFree(data);
    return out;
}

// openbox announces itself on the root window once it manages the screen.
bool window_manager_running(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    // The window manager is taken as running only when the property holds exactly one window id.
    // This runs inside a poll, so each attempt uses a fresh connection.
    bool found = root_longs(dpy, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1;
    XCloseDisplay(dpy);
    return found;
}

// The lines an application of ours has logged so far.
std::vector<std::string> log_lines(const fs::path& log) {
    std::vector<std::string> out;
    // A missing or unreadable log counts as empty, so there are no lines rather than an error.
    std::istringstream in(read_file(log).value_or(""));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool log_has(const fs::path& log, const std::string& line) {
    // Only an exact whole-line match counts; a line that merely contains `line` does not.
    for (const auto& l : log_lines(log))
        if (l == line) return true;
    return false;
}

}  // namespace

std::optional<unsigned long> top_of_stacking(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return std::nullopt;
    auto stack = root_longs(dpy, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    XCloseDisplay(dpy);
    if (stack.empty()) return std::nullopt;
    // The stacking list runs from bottom to top, so the last entry is the topmost window.
    return stack.back();
}

bool place_window(const std::string& display, unsigned long window, int x, int y, int width, int height) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window root = DefaultRootWindow(dpy);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    // In this EWMH state message, l[0]=0 means remove, l[1] and l[2] are the two states to remove,
    // and l[3]=1 marks the request as coming from a normal application.
    e.xclient.data.l[0] = 0;  // remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1;
    // Sent to the root window with the substructure masks so that the window manager receives the
    // request.
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
    bool placed = wait_until(
        [&] {
            // The move and resize are re-sent on every poll, because the unmaximize can take
            // effect after an earlier request and undo it.
            XMoveResizeWindow(dpy, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(dpy, False);
            XWindowAttributes attrs;
            int ax = 0, ay = 0;
            Window child = 0;
            if (!XGetWindowAttributes(dpy, window, &attrs) ||
                !XTranslateCoordinates(dpy, window, root, 0, 0, &ax, &ay, &child))
                return false;
            // Up to 32 px of slack in position allows for a frame offset, but the size must match
            // exactly. For example, asking for (100,100) and getting (101,124) still passes.
            return std::abs(ax - x) <= 32 && std::abs(ay - y) <= 32 && attrs.width == width && attrs.height == height;
        },
        10s);
    XCloseDisplay(dpy);
    return placed;
}

ReplayDesktop::ReplayDesktop() {
    x_ = std::make_unique<PrivateXServer>(1280, 800);
    display_ = x_->display();
    // An empty display string means the X server never came up. Each early return leaves the
    // members after it empty, and problem_ names the step that failed.
    if (display_.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    // The accessibility bus's launcher puts its socket in the runtime folder, else in one shared
    // folder of the user's: desktops started side by side would take each other's. It also keeps
    // IsEnabled and ScreenReaderEnabled in the user's settings (dconf), both ways: in memory here,
    // so that this desktop neither reads nor changes the user's.
    runtime_ = dir_.path() / "runtime";
    fs::create_directories(runtime_);
    // Owner-only access (0700), as the XDG base directory rules require for a runtime folder.
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::create_directories(dir_.path() / "config");
    fs::path socket = dir_.path() / "bus";
    bus_address_ = "unix:path=" + socket.string();
    bus_ = std::make_unique<BackgroundChild>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus_address_}, env());
    // The bus counts as ready once its socket file exists.
    if (!wait_until([&] { return fs::exists(socket); }, 10s)) {
        problem_ = "the session bus did not start";
        return;
    }
    wm_ = std::make_unique<BackgroundChild>(std::vector<std::string>{"openbox"}, env());
    if (!wait_until([&] { return window_manager_running(display_); }, 10s)) {
        problem_ = "openbox did not start";
        return;
    }
    // libatspi and Xlib read these on first use; GTK applications must load their
    // accessibility bridge, which the suite's runner turns off for everything else.
    for (const auto& [name, value] : env()) setenv(name.c_str(), value.c_str(), 1);
    // libatspi checks an explicit address first, so an inherited one would bypass the
    // accessibility bus that is found through this desktop's session bus.
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("NO_AT_BRIDGE");
}

ReplayDesktop::~ReplayDesktop() {
    // The accessibility bus and its registry leave with the session bus they were started on.
    wm_.reset();
    bus_.reset();
    x_.reset();
}

std::map<std::string, std::string> ReplayDesktop::env() const {
    // Built fresh on every call. After a failed start, the values for steps that never ran are
    // empty.
    return {{"DISPLAY", display_},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
            {"GSETTINGS_BACKEND", "memory"}};
}

TestApp::TestApp(const ReplayDesktop& desktop, const std::string& title, const std::vector<std::string>& options,
                 const std::map<std::string, std::string>& env)
    : title_(title) {
    // The counter is shared by every TestApp in the process, giving app-1.log, app-2.log and so
    // on, so two apps in the same desktop folder never share a log.
    static int serial = 0;
    log_ = desktop.folder() / ("app-" + std::to_string(++serial) + ".log");
    std::vector<std::string> argv{PV_REPLAY_TEST_APP};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(title);
    auto all_env = desktop.env();
    // On a shared key the caller's value replaces the desktop's.
    for (const auto& [k, v] : env) all_env[k] = v;
    child_ = std::make_unique<BackgroundChild>(argv, all_env, log_);
}

std::vector<std::string> TestApp::lines() const { return log_lines(log_); }

bool TestApp::has_line(const std::string& line) const { return log_has(log_, line); }

bool TestApp::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    return wait_until([&] { return has_line(line); }, limit);
}

std::optional<unsigned long> TestApp::wait_ready(std::chrono::milliseconds limit) const {
    std::optional<unsigned long> id;
    wait_until(
        [&] {
            for (const auto& l : lines())
                if (l.rfind("ready ", 0) == 0) id = std::stoul(l.substr(6));
            // The app counts as ready only once both the id and an entry layout logged after
            // "ready" have been seen.
            return id && layout("entry");
        },
        limit);
    // Checked again because the result of wait_until is ignored; after a timeout this yields
    // nullopt even if an id was seen.
    return id && layout("entry") ? id : std::nullopt;
}

std::optional<ScreenBox> TestApp::layout(const std::string& name) const {
    std::optional<ScreenBox> box;
    bool ready = false;
    for (const auto& l : lines()) {
        // Layout lines logged before the first "ready " line are ignored.
        if (l.rfind("ready ", 0) == 0) ready = true;
        std::istringstream in(l);
        std::string word, what;
        ScreenBox b;
        // The expected form is "layout <name> x y w h". Later matches replace earlier ones, so
        // "layout entry 10 20 300 30" followed by a newer entry line yields the newer box.
        if (ready && in >> word >> what >> b.x >> b.y >> b.width >> b.height && word == "layout" && what == name)
            box = b;
    }
    return box;
}

QtApp::QtApp(const ReplayDesktop& desktop, const std::string& title, const std::map<std::string, std::string>& env)
    : title_(title) {
    // This counter is separate from TestApp's, so Qt logs are numbered qt-1, qt-2 and so on.
    static int serial = 0;
    log_ = desktop.folder() / ("qt-" + std::to_string(++serial) + ".log");
    auto all_env = desktop.env();
    for (const auto& [k, v] : env) all_env[k] = v;
    child_ = std::make_unique<BackgroundChild>(std::vector<std::string>{PV_REPLAY_QT_APP, title}, all_env, log_);
}

std::vector<std::string> QtApp::lines() const { return log_lines(log_); }

bool QtApp::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    return wait_until([&] { return log_has(log_, line); }, limit);
}

std::optional<unsigned long> QtApp::wait_ready(std::chrono::milliseconds limit) const {
    std::optional<unsigned long> id;
    wait_until(
        [&] {
            for (const auto& l : lines())
                if (l.rfind("ready ", 0) == 0) id = std::stoul(l.substr(6));
            return id && button();
        },
        limit);
    return id && button() ? id : std::nullopt;
}

std::optional<ScreenBox> QtApp::button() const {
    for (const auto& l : lines()) {
        std::istringstream in(l);
        std::string word, what;
        ScreenBox b;
        // Unlike TestApp::layout, the first matching line is taken, and no "ready" line is needed
        // before it.
        if (in >> word >> what >> b.x >> b.y >> b.width >> b.height && word == "layout" && what == "button") return b;
    }
    return std::nullopt;
}

WebApp::WebApp(const ReplayDesktop& desktop, const std::string& title, const std::string& page) : title_(title) {
    static int serial = 0;
    // One number names both the log and the page file, so the two pair up.
    ++serial;
    log_ = desktop.folder() / ("web-" + std::to_string(serial) + ".log");
    fs::path file = desktop.folder() / ("page-" + std::to_string(serial) + ".html");
    write_file_atomic(file, page);
    auto env = desktop.env();
    // These variables keep WebKit off compositing, DMA-BUF and hardware GL, so it renders in
    // software.
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
    env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    child_ = std::make_unique<BackgroundChild>(
        std::vector<std::string>{PV_REPLAY_WEB_APP, title, "file://" + file.string()}, env, log_);
}

bool WebApp::has_line(const std::string& line) const { return log_has(log_, line); }

bool WebApp::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    return wait_until([&] { return has_line(line); }, limit);
}

namespace {

// Firefox's preferences for a test profile: no first-run pages, no updates, no reports, and a
// proxy on a closed loopback port for whatever still tries to go out.
constexpr const char* kFirefoxPrefs = R"(user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks_remote_dns", true);
user_pref("network.proxy.allow_hijacking_localhost", true);
user_pref("network.dns.disabled", true);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.firstRunURL", "");
)";

}  // namespace

BrowserWindow::BrowserWindow(const ReplayDesktop& desktop, Browser browser, const std::string& page) {
    // The page and the profile live in this window's own temporary folder, so every window starts
    // from a fresh profile.
    fs::path file = profile_.path() / "page.html";
    write_file_atomic(file, page);
    fs::path profile = profile_.path() / "profile";
    fs::create_directories(profile);
    std::vector<std::string> argv;
    if (browser == Browser::Chromium) {
        // The proxy points at closed loopback port 9, and the resolver rule makes every host name
        // fail to resolve.
        argv = {"chromium", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--proxy-server=http://127.0.0.1:9",
                "--host-resolver-rules=MAP * ~NOTFOUND", "--force-renderer-accessibility", "--window-position=0,0",
                "--window-size=900,640", "--user-data-dir=" + profile.string(), "file://" + file.string()};
    } else {
        // Firefox reads user.js from the profile when it starts, so the file must be written
        // before launch.
        write_file_atomic(profile / "user.js", kFirefoxPrefs);
        argv = {"firefox-esr", "--no-remote", "--profile", profile.string(), "--width", "900", "--height", "640",
                "file://" + file.string()};
    }
    // Unlike the apps, the browser is given no log file.
    child_ = std::make_unique<BackgroundChild>(argv, desktop.env());
}

std::optional<std::string> wait_for_window_title(const std::string& part, std::chrono::milliseconds limit) {
    platform::linux_impl::X11WindowList list;
    std::optional<std::string> title;
    wait_until(
        [&] {
            for (const auto& w : list.windows())
                if (w.title.find(part) != std::string::npos) title = w.title;
            return title.has_value();
        },
        limit);
    // Holds nullopt if no title matched before `limit` ran out.
    return title;
}

}  // namespace pv::test
