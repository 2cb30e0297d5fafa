// Click labels and crops on a real desktop: a private Xvfb at 1920 x 1080 with openbox, a
// private session bus (the accessibility bus starts on it on demand) and a GTK window of
// ordinary controls. A recording through the headless driver that clicks each control must
// label each click with that control's accessible name, keep a crop around it, and carry the
// labels into the pattern written at the stop. Our own windows are told apart on the same rig.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/processes.hpp"
#include "platform/linux/own_windows_x11.hpp"
#include "recording/frame_image.hpp"
#include "recording/temp_dir.hpp"

// Last: Xlib's macros (Status, None) would hide names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Control {
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
    int cx() const { return x + width / 2; }
    int cy() const { return y + height / 2; }
};

bool window_manager_running(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                   &after, &data) == Success &&
                n == 1;
        if (data) XFree(data);
    }
    XCloseDisplay(dpy);
    return found;
}

class ClickLabelsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = std::make_unique<PrivateXServer>(1920, 1080);
        display_ = x_->display();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        fs::path socket = rig_.path() / "bus";
        bus_ = "unix:path=" + socket.string();
        bus_daemon_ = std::make_unique<BackgroundChild>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus_}, env());
        ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }, 10s)) << "the session bus did not start";
        wm_ = std::make_unique<BackgroundChild>(std::vector<std::string>{"openbox"}, env());
        ASSERT_TRUE(wait_until([&] { return window_manager_running(display_); }, 10s)) << "openbox did not start";
        // The application must load its accessibility bridge, which the suite turns off.
        unsetenv("NO_AT_BRIDGE");
        unsetenv("AT_SPI_BUS_ADDRESS");
        app_log_ = rig_.path() / "app.log";
        app_ = std::make_unique<BackgroundChild>(std::vector<std::string>{PV_CLICK_LABELS_APP}, env(), app_log_);
        ASSERT_TRUE(wait_until([&] { return controls().size() == 15; }, 20s))
            << "the application did not show its controls:\n"
            << read_file(app_log_).value_or("");
    }
    void TearDown() override {
        driver_.reset();
        app_.reset();
        wm_.reset();
        bus_daemon_.reset();
        x_.reset();
    }

    std::map<std::string, std::string> env() const {
        // A runtime folder of its own: the accessibility bus's socket lives there, and a shared
        // one would join this desktop to another test's.
        return {{"DISPLAY", display_},
                {"DBUS_SESSION_BUS_ADDRESS", bus_},
                {"HOME", home_.path().string()},
                {"XDG_RUNTIME_DIR", rig_.path().string()},
                {"GSETTINGS_BACKEND", "memory"}};
    }
    std::vector<Control> controls() const { return controls_in(app_log_); }
    // The controls of the window's last report.
    static std::vector<Control> controls_in(const fs::path& log) {
        std::vector<Control> out;
        std::istringstream in(read_file(log).value_or(""));
        for (std::string l; std::getline(in, l);) {
            std::istringstream words(l);
            std::string word;
            Control c;
            if (l == "ready") out.clear();
            if (words >> word >> c.x >> c.y >> c.width >> c.height && word == "control") {
                std::getline(words >> std::ws, c.name);
                out.push_back(c);
            }
        }
        return out;
    }
    // Waits for the input listener and the first window change: steps begin at one.
    void start_recording() {
        driver_ = std::make_unique<LineChild>(std::vector<std::string>{PV_INVOKE}, env());
        ASSERT_EQ(driver_->ask(R"({"cmd":"start_session"})"), std::string(R"({"ok":null})"));
        ASSERT_TRUE(wait_until(
            [&] {
                xdo({"key", "shift"});
                return !events("Key").empty();
            },
            15s))
            << "the input listener never reported a key";
        ASSERT_TRUE(wait_until([&] { return !events("WindowChange").empty(); }, 10s)) << "no window change logged";
    }
    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(run_tool(argv, {{"DISPLAY", display_}}), 0) << args[0];
    }
    fs::path session_dir() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_.path() / "Parvolin" / "sessions", ec)) return e.path();
        return {};
    }
    std::vector<json::Value> events(const std::string& type) const {
        std::vector<json::Value> out;
        fs::path dir = session_dir();
        if (dir.empty()) return out;
        std::istringstream in(read_file(dir / "events.jsonl").value_or(""));
        for (std::string l; std::getline(in, l);) {
            auto v = json::parse(l);
            if (v && v->is_object() && v->find("type") && v->find("type")->text == type) out.push_back(*v);
        }
        return out;
    }

    TempDir rig_, home_;
    std::unique_ptr<PrivateXServer> x_;
    std::unique_ptr<BackgroundChild> bus_daemon_, wm_, app_;
    std::unique_ptr<LineChild> driver_;
    std::string display_, bus_;
    fs::path app_log_;
};

TEST_F(ClickLabelsDesktop, EachClickIsLabelledWithItsControlsAccessibleName) {
    const auto list = controls();
    start_recording();
    if (HasFatalFailure()) return;

    for (const auto& c : list) xdo({"mousemove", std::to_string(c.cx()), std::to_string(c.cy()), "click", "1"});
    ASSERT_TRUE(wait_until([&] { return events("Click").size() >= list.size(); }, 30s))
        << events("Click").size() << " clicks logged of " << list.size();

    auto clicks = events("Click");
    ASSERT_EQ(clicks.size(), list.size());
    int labelled = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value* label = clicks[i].find("label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->is_string() ? label->text : std::string("(none)"), list[i].name)
            << "click at " << list[i].cx() << "," << list[i].cy();
        labelled += label->is_string() && label->text == list[i].name;
    }
    std::printf("clicks labelled with their control's own name: %d of %zu\n", labelled, list.size());

    // A crop around each click, by the pixel under the pointer, clipped to the screen.
    const fs::path dir = session_dir();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value* ts = clicks[i].find("ts");
        ASSERT_TRUE(ts);
        const int px = list[i].cx(), py = list[i].cy();
        const int left = std::max(0, px - 400), top = std::max(0, py - 200);
        const fs::path crop = dir / ("click_" + ts->text + "_" + std::to_string(left) + "_" + std::to_string(top) + ".jpg");
        ASSERT_TRUE(wait_until([&] { return fs::exists(crop); }, 5s)) << crop;
        struct stat st{};
        ASSERT_EQ(::stat(crop.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << crop;
        auto img = recording::decode_jpeg(read_file(crop).value_or(""));
        ASSERT_TRUE(img) << crop;
        EXPECT_EQ(img->width, static_cast<std::uint32_t>(std::min(1920, px + 400) - left)) << crop;
        EXPECT_EQ(img->height, static_cast<std::uint32_t>(std::min(1080, py + 200) - top)) << crop;
    }

    // The pattern written at the stop carries the labels, in the order of the clicks.
    auto stopped = driver_->ask(R"({"cmd":"stop_session"})");
    ASSERT_TRUE(stopped && stopped->rfind("{\"ok\":", 0) == 0) << stopped.value_or("(no reply)");
    std::vector<std::string> pattern_labels;
    std::error_code ec;
    int patterns = 0;
    for (const auto& e : fs::directory_iterator(home_.path() / "Parvolin" / "patterns", ec)) {
        ++patterns;
        auto pattern = json::parse(read_file(e.path()).value_or(""));
        ASSERT_TRUE(pattern) << e.path();
        const json::Value* steps = pattern->find("steps");
        ASSERT_TRUE(steps && steps->is_array());
        for (const auto& step : steps->items)
            if (const json::Value* labels = step.find("click_labels"))
                for (const auto& l : labels->items) pattern_labels.push_back(l.text);
    }
    ASSERT_EQ(patterns, 1);
    std::vector<std::string> expected;
    for (const auto& c : list) expected.push_back(c.name);
    EXPECT_EQ(pattern_labels, expected);
}

// Two copies of the application, the second moved over the first by one toolbar button and
// raised while the first keeps the focus (the second never takes it, not even when clicked):
// the click is labelled from the window on top, not from the active one.
TEST_F(ClickLabelsDesktop, TheWindowOnTopNamesTheClickNotTheActiveOne) {
    const fs::path second_log = rig_.path() / "second.log";
    BackgroundChild second(std::vector<std::string>{PV_CLICK_LABELS_APP, "--no-focus"}, env(), second_log);
    ASSERT_TRUE(wait_until([&] { return controls_in(second_log).size() == 15; }, 20s)) << "no second window";
    const auto first = controls();
    auto button = [](const std::vector<Control>& list, const std::string& name) {
        for (const auto& c : list)
            if (c.name == name) return c;
        return Control{};
    };
    const Control open = button(first, "Open");
    const std::string pid = std::to_string(second.pid());
    // Moves until it lies there: the window manager may add its frame to the first.
    auto origin = [&] {
        std::pair<int, int> at{0, 0};
        std::istringstream in(read_file(second_log).value_or(""));
        for (std::string l; std::getline(in, l);) std::sscanf(l.c_str(), "origin %d %d", &at.first, &at.second);
        return at;
    };
    // Each request corrected by what the last one gave: the frame's offset is added every time.
    auto [rx, ry] = origin();
    for (int round = 0; round < 4; ++round) {
        const Control now = button(controls_in(second_log), "New");
        if (now.x == open.x && now.y == open.y) break;
        rx += open.x - now.x;
        ry += open.y - now.y;
        auto before = origin();
        xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", "Invoices", "windowmove", "--sync",
             "%1", std::to_string(rx), std::to_string(ry)});
        wait_until([&] { return origin() != before; }, 5s);
    }
    const Control moved = button(controls_in(second_log), "New");
    ASSERT_TRUE(open.x == moved.x && open.y == moved.y)
        << "the second window's New is at " << moved.x << "," << moved.y << ", the first's Open at " << open.x << ","
        << open.y;
    xdo({"search", "--all", "--onlyvisible", "--pid", std::to_string(app_->pid()), "--name", "Invoices", "windowactivate", "--sync", "%1"});
    xdo({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "Invoices", "windowraise", "%1"});

    start_recording();
    if (HasFatalFailure()) return;
    xdo({"mousemove", std::to_string(open.cx()), std::to_string(open.cy()), "click", "1"});
    ASSERT_TRUE(wait_until([&] { return !events("Click").empty(); }, 10s));
    const auto clicks = events("Click");
    const json::Value* label = clicks.front().find("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->is_string() ? label->text : std::string("(none)"), "New")
        << read_file(session_dir() / "events.jsonl").value_or("");
}

// A window of this process (the test stands in for the program) against the application's.
TEST_F(ClickLabelsDesktop, OurOwnWindowsAreToldApart) {
    setenv("DISPLAY", display_.c_str(), 1);
    Display* dpy = XOpenDisplay(display_.c_str());
    ASSERT_TRUE(dpy);
    Window ours = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 1500, 700, 300, 200, 0, 0, 0xffffff);
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, ours, pid_atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    XTextProperty machine{};
    char* hosts[] = {host};
    XStringListToTextProperty(hosts, 1, &machine);
    XSetWMClientMachine(dpy, ours, &machine);
    XFree(machine.value);
    XSizeHints hints{};
    hints.flags = USPosition;
    hints.x = 1500;
    hints.y = 700;
    XSetWMNormalHints(dpy, ours, &hints);
    XMapWindow(dpy, ours);
    XSync(dpy, False);

    platform::linux_impl::X11OwnWindows own;
    ASSERT_TRUE(wait_until(
        [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(dpy, ours, &a) && a.map_state == IsViewable;
        },
        10s));
    int ox = 0, oy = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, ours, DefaultRootWindow(dpy), 0, 0, &ox, &oy, &child);
    const Control app_control = controls().front();
    EXPECT_TRUE(wait_until([&] { return own.at_point(ox + 150, oy + 100); }, 5s)) << "our window at " << ox << "," << oy;
    EXPECT_FALSE(own.at_point(app_control.cx(), app_control.cy())) << "the application's " << app_control.name;
    EXPECT_FALSE(own.at_point(5, 1075)) << "the bare desktop";

    XSetInputFocus(dpy, ours, RevertToParent, CurrentTime);
    XSync(dpy, False);
    EXPECT_TRUE(own.has_focus(app_control.cx(), app_control.cy()));
    Window app_window = 0;
    {
        // Focus to the application's window, found under its first control.
        Window r = DefaultRootWindow(dpy), w = r, c = 0;
        int lx = 0, ly = 0;
        while (XTranslateCoordinates(dpy, r, w, app_control.cx(), app_control.cy(), &lx, &ly, &c) && c != 0) {
            app_window = c;
            w = c;
        }
    }
    ASSERT_NE(app_window, 0u);
    XSetInputFocus(dpy, app_window, RevertToParent, CurrentTime);
    XSync(dpy, False);
    EXPECT_FALSE(own.has_focus(ox + 150, oy + 100));

    // Same number, another host: not ours.
    char other[] = "another-host";
    char* others[] = {other};
    XStringListToTextProperty(others, 1, &machine);
    XSetWMClientMachine(dpy, ours, &machine);
    XFree(machine.value);
    XSync(dpy, False);
    EXPECT_FALSE(own.at_point(ox + 150, oy + 100));
    XCloseDisplay(dpy);
}

}  // namespace
}  // namespace pv::test
