// The stacking kept from X events on a private Xvfb: the window on top at a point as it was at
// a given moment. A popup shown after that moment (one the press itself opened) is passed over,
// one hidden since still counts, a title is the one the window had then, and restacking counts.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <memory>

#include "desktop/processes.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/window_stack_x11.hpp"

// Last: Xlib's macros (Status, None) would hide names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WindowStackDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivateXServer>(1920, 1080);
        PV_REQUIRE_RIG(!server_->display().empty(), "Xvfb");
        setenv("DISPLAY", server_->display().c_str(), 1);
        dpy_ = XOpenDisplay(server_->display().c_str());
        PV_REQUIRE_RIG(dpy_ != nullptr, "a connection to Xvfb");
    }
    void TearDown() override {
        stack_.reset();
        if (dpy_) XCloseDisplay(dpy_);
        server_.reset();
    }

    // A window straight on the root (no window manager here); `managed` marks it with WM_STATE
    // as a window manager would, `popup` makes it override-redirect.
    Window make(int x, int y, int w, int h, const char* title, bool managed, bool popup = false) {
        XSetWindowAttributes a{};
        a.override_redirect = popup;
        Window win = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &a);
        if (title) XStoreName(dpy_, win, title);
        if (managed) {
            Atom wm_state = XInternAtom(dpy_, "WM_STATE", False);
            long state[2] = {1, 0};
            XChangeProperty(dpy_, win, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
        }
        XSync(dpy_, False);
        return win;
    }
    std::optional<platform::TopWindow> top(int x, int y, Clock::time_point when) {
        return stack_->top_window_at(x, y, when);
    }
    // Waits until the stack's reader has seen the change: the window on top now is `w`.
    bool now_on_top(int x, int y, Window w) {
        return wait_until([&] {
            auto t = top(x, y, Clock::now());
            return w == 0 ? !t : (t && t->id == w);
        });
    }

    std::unique_ptr<PrivateXServer> server_;
    Display* dpy_ = nullptr;
    std::unique_ptr<platform::linux_impl::X11WindowStack> stack_;
};

TEST_F(WindowStackDesktop, TheWindowOnTopAsItWasAtTheMoment) {
    Window ledger = make(100, 100, 400, 300, "Ledger - Books", true);
    XMapWindow(dpy_, ledger);
    XSync(dpy_, False);
    // Made after the window is shown: it is in the first reading of the stacking.
    stack_ = std::make_unique<platform::linux_impl::X11WindowStack>();
    ASSERT_TRUE(now_on_top(200, 200, ledger));
    EXPECT_EQ(top(200, 200, Clock::now())->title, "Ledger - Books");
    EXPECT_FALSE(top(1500, 900, Clock::now())) << "the bare desktop";

    const auto pressed = Clock::now();
    Window menu = make(150, 150, 100, 100, nullptr, false, true);
    XMapWindow(dpy_, menu);
    XSync(dpy_, False);
    ASSERT_TRUE(now_on_top(200, 200, menu));
    auto popup = top(200, 200, Clock::now());
    EXPECT_FALSE(popup->title) << "a popup has no title of its own";
    // Shown after the press: the press went to the window under it.
    auto at_press = top(200, 200, pressed);
    ASSERT_TRUE(at_press);
    EXPECT_EQ(at_press->id, ledger);

    const auto menu_open = Clock::now();
    XUnmapWindow(dpy_, menu);
    XSync(dpy_, False);
    ASSERT_TRUE(now_on_top(200, 200, ledger));
    // Hidden since: at that moment it was still on top.
    auto while_open = top(200, 200, menu_open);
    ASSERT_TRUE(while_open);
    EXPECT_EQ(while_open->id, menu);

    XStoreName(dpy_, ledger, "Journal - Books");
    XSync(dpy_, False);
    ASSERT_TRUE(wait_until([&] { return top(200, 200, Clock::now())->title == std::string("Journal - Books"); }));
    EXPECT_EQ(top(200, 200, pressed)->title, "Ledger - Books");

    Window over = make(300, 200, 400, 300, "Over - Books", true);
    XMapWindow(dpy_, over);
    XSync(dpy_, False);
    ASSERT_TRUE(now_on_top(350, 250, over));
    XLowerWindow(dpy_, over);
    XSync(dpy_, False);
    EXPECT_TRUE(now_on_top(350, 250, ledger)) << "lowered below the ledger";
    EXPECT_TRUE(now_on_top(650, 450, over)) << "still on top where the ledger is not";

    XDestroyWindow(dpy_, ledger);
    XSync(dpy_, False);
    EXPECT_TRUE(now_on_top(200, 200, 0));
}

}  // namespace
}  // namespace pv::test
