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
#include "desktop/click_labels_rig.hpp"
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
    int patterns = 0;
    const auto pattern_labels = pattern_click_labels(patterns);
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
    ASSERT_TRUE(wait_until([&] { return controls_in(second_log).size() == app_controls_; }, 20s)) << "no second window";
    const auto first = controls();
    const Control open = named(first, "Open");
    const std::string pid = std::to_string(second.pid());
    // Moves until it lies there: the window manager may add its frame to the first.
    auto origin = [&] { return origin_in(second_log); };
    // Each request corrected by what the last one gave: the frame's offset is added every time.
    auto [rx, ry] = origin();
    for (int round = 0; round < 4; ++round) {
        const Control now = named(controls_in(second_log), "New");
        if (now.x == open.x && now.y == open.y) break;
        rx += open.x - now.x;
        ry += open.y - now.y;
        auto before = origin();
        xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", "Invoices", "windowmove", "--sync",
             "%1", std::to_string(rx), std::to_string(ry)});
        wait_until([&] { return origin() != before; }, 5s);
    }
    const Control moved = named(controls_in(second_log), "New");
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
