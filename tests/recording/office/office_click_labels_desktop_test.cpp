// Click labels recorded in the office suite's spreadsheet on a desktop of its own, through the
// headless driver with xdotool clicks: toolbar buttons, the GTK entries it embeds in a toolbar,
// cells, the sheet's tab, menu-bar menus and their items (one clicked at once), an item of a
// cell's context menu, a dialog's tabs, check box, spin button and buttons. Each click must be
// labelled with its control's own name, or with none when it has none. The suite reports its
// own part, and answers points in it, from the origin it last worked out for its window: a menu
// bar's height too high after each move of the window, the true one after a press in its part,
// another after a press in an entry it embeds. The clicks come right after moves, and names are
// also asked at points with no press at all.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/processes.hpp"
#include "desktop/session_events.hpp"
#include "desktop_rig.hpp"
#include "office_suite.hpp"
#include "platform/linux/element_at_point_atspi.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "recording/temp_dir.hpp"
#include "replay_desktop.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
namespace li = platform::linux_impl;
using platform::ElementRect;

constexpr int kX = kOfficeX, kY = kOfficeY, kWidth = kOfficeWidth, kHeight = kOfficeHeight;

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);

enum class Press { Click, Right, Held };

// One click of the recording. `settled`: the suite's own part, its place read while the suite
// reports it where it is drawn; otherwise read right before the click (GTK's own menus and
// dialogs report true places).
struct Step {
    const char* role;
    const char* name;
    bool settled = false;
    Press press = Press::Click;
    bool move_first = false;  // the window is moved away and back first
    // A state the control has after the press: it was reached.
    AtspiStateType reached = ATSPI_STATE_INVALID;
    // The control has no name of its own and lies right of the label that names it.
    bool right_of_label = false;
};

class OfficeClickLabels : public ::testing::Test {
protected:
    void SetUp() override {
        PV_REQUIRE_RIG(OfficeEnvironment::running(), OfficeEnvironment::problem());
        office_ = OfficeEnvironment::running();
        display_ = office_->desktop->display();
        window_ = office_->suite->window();
        // The suite joins the bus a moment after its window shows, and builds its sheet later.
        ASSERT_TRUE(wait_until([] { return find_element("table cell", "B2").has_value(); }, 60s))
            << "the sheet's cells never showed on the accessibility bus";
    }
    void TearDown() override { driver_.reset(); }

    std::map<std::string, std::string> env() const {
        auto e = office_->desktop->env();
        e["HOME"] = home_.path().string();
        return e;
    }
    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(run_tool(argv, {{"DISPLAY", display_}}), 0) << args[0];
    }
    // Where the suite's root says it is, against the client area: at the client area's top
    // while it counts from there, below the GTK menu bar once it reports where it is drawn.
    std::optional<bool> reports_drawn_place() {
        auto root = find_element("root pane", office_->suite->title());
        auto area = windows_.area(window_);
        if (!root || !area) return std::nullopt;
        return root->rect.top > area->top;
    }
    // A click in the sheet, after which the suite reports where it draws.
    void settle() {
        auto area = windows_.area(window_);
        ASSERT_TRUE(area);
        xdo({"mousemove", std::to_string(area->left + 500), std::to_string(area->top + 350), "click", "1"});
        ASSERT_TRUE(wait_until([&] { return reports_drawn_place() == true; }, 10s))
            << "the suite never reported its part where it is drawn";
    }
    // Away and back: the suite counts from its window's top again.
    void move_away_and_back() {
        ASSERT_TRUE(place_window(display_, window_, kX + 60, kY + 30, kWidth, kHeight));
        ASSERT_TRUE(place_window(display_, window_, kX, kY, kWidth, kHeight));
        ASSERT_TRUE(wait_until([&] { return reports_drawn_place() == false; }, 10s))
            << "after a move the suite still reports its part where it is drawn";
    }

    std::vector<json::Value> events(const std::string& type) const { return session_events(home_.path(), type); }
    std::vector<std::string> labels() const { return click_labels(home_.path()); }
    void start_recording() {
        driver_ = std::make_unique<LineChild>(std::vector<std::string>{PV_INVOKE}, env());
        ASSERT_TRUE(start_recording_session(*driver_, display_, home_.path()));
    }
    // Presses at the middle of the rectangle; a held press is let go once its line is logged,
    // as a hand lets go a moment after pressing (a menu or a dialog closes at the release).
    void press_at(const ElementRect& r, Press press, const std::string& what) {
        const std::string x = std::to_string(r.left + (r.right - r.left) / 2);
        const std::string y = std::to_string(r.top + (r.bottom - r.top) / 2);
        const auto clicks = events("Click").size();
        if (press == Press::Held) {
            xdo({"mousemove", x, y, "mousedown", "1"});
            const bool logged = wait_until([&] { return events("Click").size() == clicks + 1; }, 10s);
            xdo({"mouseup", "1"});
            ASSERT_TRUE(logged) << "the press on " << what << " was never logged";
        } else {
            xdo({"mousemove", x, y, "click", press == Press::Right ? "3" : "1"});
            ASSERT_TRUE(wait_until([&] { return events("Click").size() == clicks + 1; }, 10s))
                << "the click on " << what << " was never logged";
        }
    }
    // The element's place once it has one (a menu's item once the menu is open).
    ElementRect place_of(const char* role, const char* name) {
        std::optional<FoundElement> found;
        EXPECT_TRUE(wait_until([&] { return (found = find_element(role, name)).has_value(); }, 10s))
            << role << " '" << name << "' never showed";
        return found ? found->rect : ElementRect{};
    }

    TempDir home_;
    OfficeDesktop* office_ = nullptr;
    std::string display_;
    unsigned long window_ = 0;
    li::X11WindowList windows_;
    std::unique_ptr<LineChild> driver_;
};

TEST_F(OfficeClickLabels, EachClickIsLabelledWithItsControlsOwnName) {
    const Step steps[] = {
        {"panel", "Font Name", true, Press::Click, true},  // a GTK entry inside the suite's toolbar
        {"panel", "Font Size", true},
        {"toggle button", "Bold", true, Press::Click, false, ATSPI_STATE_CHECKED},
        {"toggle button", "Italic", true, Press::Click, true},
        {"push button", "Align Center", true},
        {"table cell", "B2", true, Press::Click, true, ATSPI_STATE_FOCUSED},
        {"table cell", "C3", true},
        {"page tab", "Sheet1", true, Press::Click, true},
        {"menu", "File"},  // GTK's menu bar above the suite's part
        // A menu whose first item opens a submenu, its item clicked at once: the menu has
        // closed before the name is asked.
        {"menu", "Format"},
        {"menu item", "Clear Direct Formatting"},
        {"menu", "Format"},
        {"menu item", "Cells...", false, Press::Held},
        {"page tab", "Font"},  // the dialog's
        {"page tab", "Numbers"},
        {"check box", "Thousands separator", false, Press::Click, false, ATSPI_STATE_CHECKED},
        // A spin button named by the label before it; its group is "Options".
        {"label", "Leading zeroes:", false, Press::Click, false, ATSPI_STATE_INVALID, true},
        {"push button", "Cancel", false, Press::Held},
        {"table cell", "C3", true, Press::Right, true},
        {"menu item", "Copy", false, Press::Held},  // the context menu's
    };
    // Where the suite's part is drawn, read while it reports it there.
    settle();
    if (HasFatalFailure()) return;
    std::map<std::string, ElementRect> drawn;
    for (const auto& s : steps)
        if (s.settled) drawn[s.name] = place_of(s.role, s.name);
    ASSERT_FALSE(element_has_state("toggle button", "Bold", ATSPI_STATE_CHECKED));
    ASSERT_FALSE(element_has_state("check box", "Thousands separator", ATSPI_STATE_CHECKED));

    start_recording();
    if (HasFatalFailure()) return;
    for (const auto& s : steps) {
        if (s.move_first) move_away_and_back();
        if (HasFatalFailure()) return;
        ElementRect at = s.settled ? drawn[s.name] : place_of(s.role, s.name);
        if (s.right_of_label) at = {at.right + 20, at.top, at.right + 60, at.bottom};
        press_at(at, s.press, s.name);
        if (HasFatalFailure()) return;
        if (s.reached != ATSPI_STATE_INVALID) {
            EXPECT_TRUE(wait_until([&] { return element_has_state(s.role, s.name, s.reached); }, 5s))
                << "the press missed " << s.name;
        }
        // What a press opened is closed, or there, before the next one.
        const std::string name = s.name;
        if (name == "File" || name == "Font Name" || name == "Font Size") xdo({"key", "Escape"});
        if (name == "Cells...") {
            ASSERT_TRUE(wait_for_window_title("Format Cells", 10s)) << "the dialog never opened";
        }
    }
    EXPECT_TRUE(wait_until([] { return !wait_for_window_title("Format Cells", 0ms); }, 5s)) << "Cancel missed";

    const auto got = labels();
    ASSERT_EQ(got.size(), std::size(steps));
    int own = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], steps[i].name) << "click " << i + 1;
        own += got[i] == steps[i].name;
    }
    std::printf("clicks labelled with their control's own name: %d of %zu\n", own, got.size());
}

// The name is asked when the suite has handled the press, which sets the place it reports (a
// press in its part sets the true one), or before, when the suite was busy: then it still
// counts from its window's top, as it does after every move of its window.
TEST_F(OfficeClickLabels, TheNameAtAPointIsThatOfTheControlDrawnThereWhileTheSuiteCountsFromItsWindowTop) {
    const std::pair<const char*, const char*> controls[] = {
        {"panel", "Font Name"}, {"panel", "Font Size"}, {"toggle button", "Bold"}, {"push button", "Align Center"},
        {"table cell", "B2"},   {"table cell", "C3"},   {"page tab", "Sheet1"},
    };
    settle();
    if (HasFatalFailure()) return;
    std::vector<ElementRect> drawn;
    for (const auto& [role, name] : controls) drawn.push_back(place_of(role, name));
    move_away_and_back();
    if (HasFatalFailure()) return;
    li::AtspiElementAtPoint elements;
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const ElementRect& r = drawn[i];
        const std::int32_t x = r.left + (r.right - r.left) / 2, y = r.top + (r.bottom - r.top) / 2;
        EXPECT_EQ(elements.name_at(x, y, 0, std::chrono::steady_clock::now() + 2s).value_or("(none)"),
                  controls[i].second)
            << "at " << x << "," << y;
    }
    EXPECT_EQ(reports_drawn_place(), false) << "the suite's place changed meanwhile";
}

// A bar of several tools names none of them: the Name Box has no name of its own, and the bar's
// is not its name; nor a status bar's fields. A bar of one tool is that tool (a sidebar tab).
TEST_F(OfficeClickLabels, AToolBarsNameIsNoneOfItsToolsUnlessItHoldsOnlyOne) {
    settle();
    if (HasFatalFailure()) return;
    auto middle = [](const ElementRect& r) {
        return std::pair<std::int32_t, std::int32_t>{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    };
    const ElementRect bar = place_of("tool bar", "Formula Tool Bar");
    struct Case {
        std::pair<std::int32_t, std::int32_t> at;
        const char* name;
    };
    const Case cases[] = {
        {{bar.left + 40, middle(bar).second}, "(none)"},  // the Name Box, first in the bar
        {middle(place_of("push button", "Function Wizard")), "Function Wizard"},
        {middle(place_of("tool bar", "Properties")), "Properties"},
        {middle(place_of("status bar", "")), "(none)"},
    };
    li::AtspiElementAtPoint elements;
    for (const auto& c : cases) {
        const auto [x, y] = c.at;
        EXPECT_EQ(elements.name_at(x, y, 0, std::chrono::steady_clock::now() + 2s).value_or("(none)"), c.name)
            << "at " << x << "," << y;
    }
}

// A dialog's button that closes the dialog, clicked at once: the name is asked after the
// dialog went, and must not be that of what lay below it.
TEST_F(OfficeClickLabels, AQuickClickThatClosesItsDialogGetsNoNameOfWhatLayBelow) {
    start_recording();
    if (HasFatalFailure()) return;
    press_at(place_of("menu", "Format"), Press::Click, "Format");
    if (HasFatalFailure()) return;
    press_at(place_of("menu item", "Cells..."), Press::Held, "Cells...");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for_window_title("Format Cells", 10s)) << "the dialog never opened";
    press_at(place_of("push button", "Cancel"), Press::Click, "Cancel");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([] { return !wait_for_window_title("Format Cells", 0ms); }, 5s)) << "Cancel missed";
    const auto got = labels();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[2] == "Cancel" || got[2] == "(none)") << got[2];
}

}  // namespace
}  // namespace pv::test
