// Clicks in popups on a real desktop: menus and lists, each drawn in an override-redirect
// window of its own over the window they belong to. GTK 3 keeps them in the tree below the menu
// bar and the combo box; GTK 4 keeps a popover below the widget that opened it, with places
// counted from that widget. A click on an item must be labelled with the item's own name, not
// with the control the popup covers: when the button is held until the press is logged, and
// when it is pressed and let go at once, which closes the popup before the name is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

struct Choice {
    std::string opener, item;
    // What the click on the opener is labelled: its name, or for a drop-down the value it shows.
    std::string opener_label;
};

struct PopupToolkit {
    const char* name;
    const char* app;
    std::map<std::string, std::string> env;
    std::size_t controls;
    const char* title_part;
    std::vector<Choice> choices;
    // What puts the window's values back as they were before the choices.
    std::vector<Choice> reset;
};

void PrintTo(const PopupToolkit& t, std::ostream* os) { *os << t.name; }

const std::map<std::string, std::string> kGtk4Env{{"GSK_RENDERER", "cairo"}, {"GDK_BACKEND", "x11"}};
// No hand presses an item sooner after its popup shows; the popup is read as it opens (a GTK 4
// popover takes 100-300 ms), and the test app tells of the items up to 200 ms after they show.
constexpr auto kReachItem = 300ms;

class PopupLabelsDesktop : public ClickLabelsDesktop, public ::testing::WithParamInterface<PopupToolkit> {
protected:
    explicit PopupLabelsDesktop(bool retitle = false) {
        app_argv_ = {GetParam().app, "--popups"};
        if (retitle) app_argv_.push_back("--retitle");
        app_env_ = GetParam().env;
        app_controls_ = GetParam().controls;
    }

    std::size_t app_log_lines() const {
        std::size_t n = 0;
        for (char c : read_file(app_log_).value_or("")) n += c == '\n';
        return n;
    }
    // The rectangle of `item` in the popup opened after the log's first `since` lines.
    Control item_shown_since(std::size_t since, const std::string& item) const {
        return named(rectangles_in(app_log_, "item", false, since), item);
    }
    std::size_t times_clicked(const std::string& name) const {
        const auto all = clicked_in_app();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
    }
    void click_at(const Control& c) {
        xdo({"mousemove", std::to_string(c.cx()), std::to_string(c.cy()), "click", "1"});
    }

    // Opens the popup by a click on the choice's opener and waits until its item is shown, and
    // as long again as a hand takes to reach it.
    Control open(const Choice& choice) {
        const Control o = named(controls(), choice.opener);
        EXPECT_EQ(o.name, choice.opener);
        const std::size_t since = app_log_lines();
        click_at(o);
        Control i;
        EXPECT_TRUE(wait_until([&] { return (i = item_shown_since(since, choice.item)).name == choice.item; }, 10s))
            << choice.item << " never showed:\n"
            << read_file(app_log_).value_or("");
        std::this_thread::sleep_for(kReachItem);
        return i;
    }
};

// The button held down until the press is logged, as a hand lets go a moment after pressing:
// the popup closes at the release.
TEST_P(PopupLabelsDesktop, AnItemOfAnOpenMenuOrListIsLabelledWithItsOwnName) {
    start_recording();
    if (HasFatalFailure()) return;
    std::vector<std::string> expected;
    for (const auto& choice : GetParam().choices) {
        const auto clicks = events("Click").size();
        const Control i = open(choice);
        if (HasFailure()) return;
        ASSERT_TRUE(wait_until([&] { return events("Click").size() == clicks + 1; }, 10s));
        xdo({"mousemove", std::to_string(i.cx()), std::to_string(i.cy()), "mousedown", "1"});
        const bool logged = wait_until([&] { return events("Click").size() == clicks + 2; }, 10s);
        xdo({"mouseup", "1"});
        ASSERT_TRUE(logged) << "the press on " << choice.item << " was never logged";
        const bool chosen = wait_until([&] { return times_clicked(choice.item) == 1; }, 5s);
        EXPECT_TRUE(chosen) << choice.item << " was not chosen:\n" << read_file(app_log_).value_or("");
        expected.insert(expected.end(), {choice.opener_label, choice.item});
    }
    EXPECT_EQ(click_labels(), expected) << "the popups cover other controls:\n"
                                        << read_file(session_dir() / "events.jsonl").value_or("");
}

class PopupChoiceReplayDesktop : public PopupLabelsDesktop {
protected:
    PopupChoiceReplayDesktop() : PopupLabelsDesktop(true) {}
};

// Every click pressed and let go at once; each renames the window, so each is a step of its
// own, which the replay, after the window has moved, finds by its label.
TEST_P(PopupChoiceReplayDesktop, AnItemPressedAndLetGoAtOnceIsLabelledWithItsOwnNameAndReplayed) {
    std::vector<Control> openers;
    for (const auto& choice : GetParam().choices) openers.push_back(named(controls(), choice.opener));
    start_recording();
    if (HasFatalFailure()) return;
    std::vector<std::string> chosen;
    // Waits for the click on `name` and for the title it gives the window, so that the next
    // click falls in the step the new title opens.
    auto clicked = [&](const std::string& name, std::size_t changes) {
        chosen.push_back(name);
        const bool pressed = wait_until([&] { return times_clicked(name) == 1; }, 10s);
        EXPECT_TRUE(pressed) << name << " was not clicked:\n" << read_file(app_log_).value_or("");
        EXPECT_TRUE(wait_until([&] { return events("WindowChange").size() > changes; }, 10s))
            << "the new title after " << name << " was never logged";
    };
    for (const auto& choice : GetParam().choices) {
        auto changes = events("WindowChange").size();
        const Control item = open(choice);
        clicked(choice.opener, changes);
        if (HasFailure()) return;
        changes = events("WindowChange").size();
        click_at(item);
        clicked(choice.item, changes);
        if (HasFailure()) return;
    }
    ASSERT_TRUE(wait_until([&] { return events("Click").size() == chosen.size(); }, 10s));
    std::vector<std::string> expected;
    for (const auto& choice : GetParam().choices) expected.insert(expected.end(), {choice.opener_label, choice.item});
    const auto labels = click_labels();
    EXPECT_EQ(labels, expected) << "the popups closed at once:\n"
                                << read_file(session_dir() / "events.jsonl").value_or("");

    stop_and_process();
    if (HasFatalFailure()) return;
    int patterns = 0;
    EXPECT_EQ(pattern_click_labels(patterns), labels);
    ASSERT_EQ(patterns, 1);

    // A list that shows the item chosen already chooses nothing when it is chosen again.
    for (const auto& reset : GetParam().reset) {
        const Control first = open(reset);
        click_at(first);
        ASSERT_TRUE(wait_until([&] { return times_clicked(reset.item) == 1; }, 10s))
            << read_file(app_log_).value_or("");
    }
    const std::string collision =
        move_window_away(GetParam().title_part, openers, {{1100, 600}, {0, 330}, {640, 0}, {640, 330}});
    ASSERT_TRUE(collision.empty()) << collision;
    EXPECT_EQ(replay_only_pattern(), chosen) << read_file(app_log_).value_or("");
}

// "Priority" lies in a notebook's page below a group of its list's size; "Units" in a row of a list.
const std::vector<Choice> kGtk3Choices{
    {"File", "Print preview", "File"}, {"Repeat", "Weekly", "Repeat"}, {"Priority", "Normal", "Priority"}};
const std::vector<Choice> kGtk3Reset{{"Repeat", "Daily", "Repeat"}, {"Priority", "Low", "Priority"}};
const PopupToolkit kGtk3{"Gtk3", PV_CLICK_LABELS_APP, {}, 17, "Click Labels App", kGtk3Choices, kGtk3Reset};
const std::vector<Choice> kGtk4Choices{{"File", "Print preview", "File"},
                                       {"Actions", "Archive", "Actions"},
                                       {"Repeat", "Weekly", "Daily"},
                                       {"Units", "Imperial", "Metric"}};
const std::vector<Choice> kGtk4Reset{{"Repeat", "Daily", "Daily"}, {"Units", "Metric", "Metric"}};
const char* const kGtk4Title = "Click Labels GTK 4";
const PopupToolkit kGtk4{"Gtk4", PV_CLICK_LABELS_GTK4_APP, kGtk4Env, 11, kGtk4Title, kGtk4Choices, kGtk4Reset};

std::map<std::string, std::string> scaled(std::map<std::string, std::string> env) {
    env["GDK_SCALE"] = "2";
    return env;
}

INSTANTIATE_TEST_SUITE_P(Toolkits, PopupLabelsDesktop, ::testing::Values(kGtk3, kGtk4),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Toolkits, PopupChoiceReplayDesktop,
                         ::testing::Values(kGtk3, kGtk4,
                                           PopupToolkit{"Gtk4Scale2", PV_CLICK_LABELS_GTK4_APP, scaled(kGtk4Env), 11,
                                                        kGtk4Title, kGtk4Choices, kGtk4Reset}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pv::test
