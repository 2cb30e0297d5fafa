// The names under clicks in menus and lists on a real desktop, at the platform's level, wired as
// the program wires it: the window stack tells the name lookup of each popup shown, and the
// lookup reads it while it is open. A click pressed and let go at once closes its popup within
// a few milliseconds; the name asked afterwards must still be the item's, and never the name of
// the control the menu covered.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/files.hpp"
#include "desktop/control_log.hpp"
#include "desktop/processes.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/element_at_point_atspi.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "platform/linux/popup_items_atspi.hpp"
#include "platform/linux/popup_memory.hpp"
#include "platform/linux/window_stack_x11.hpp"
#include "replay_desktop.hpp"

namespace pv::test {
namespace {

namespace li = platform::linux_impl;
using namespace std::chrono_literals;
using platform::MouseButton;

// No hand presses an item sooner after its popup shows; the popup is read as it opens (a GTK 4
// popover takes 100-300 ms), and the test apps tell of the items up to 200 ms after they show.
constexpr auto kReachItem = 300ms;

// One desktop for the whole binary: libatspi binds to its buses once.
ReplayDesktop* g_desktop = nullptr;
std::string g_rig_problem = "the desktop did not come up";

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        desktop_ = std::make_unique<ReplayDesktop>();
        if (desktop_->problem().empty())
            g_desktop = desktop_.get();
        else
            g_rig_problem = desktop_->problem();
    }
    void TearDown() override {
        g_desktop = nullptr;
        desktop_.reset();
    }

private:
    std::unique_ptr<ReplayDesktop> desktop_;
};

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

struct Choice {
    const char* opener;
    const char* item;
    // The item of the opener's menu that opens the submenu holding `item`, if any.
    const char* via = nullptr;
};

struct PopupApp {
    const char* name;
    const char* path;
    std::map<std::string, std::string> env;
    std::size_t controls;
    std::vector<Choice> choices;
};

void PrintTo(const PopupApp& a, std::ostream* os) { *os << a.name; }

class PopupNamesDesktop : public ::testing::TestWithParam<PopupApp> {
protected:
    void SetUp() override {
        PV_REQUIRE_RIG(g_desktop, g_rig_problem);
        auto env = g_desktop->env();
        for (const auto& [k, v] : GetParam().env) env[k] = v;
        log_ = g_desktop->folder() / (std::string(GetParam().name) + ".log");
        app_ = std::make_unique<BackgroundChild>(std::vector<std::string>{GetParam().path, "--popups"}, env, log_);
        ASSERT_TRUE(wait_until([&] { return rectangles_in(log_, "control", true).size() == GetParam().controls; }, 20s))
            << read_file(log_).value_or("");
    }
    void TearDown() override { app_.reset(); }

    Control control(const std::string& name) const {
        for (const auto& c : rectangles_in(log_, "control", true))
            if (c.name == name) return c;
        return {};
    }
    std::size_t log_lines() const {
        std::size_t n = 0;
        for (char c : read_file(log_).value_or("")) n += c == '\n';
        return n;
    }
    bool logged(const std::string& line) const {
        const std::string text = read_file(log_).value_or("");
        return text.find("\n" + line + "\n") != std::string::npos;
    }
    // Pressed and let go at once, as a quick hand or xdotool does.
    void click(int x, int y) {
        ASSERT_TRUE(input_.move_to(x, y) && input_.button(MouseButton::Left, true) &&
                    input_.button(MouseButton::Left, false));
    }

    // Opens the choice's popup, clicks its item as a hand reaches it, and asks the name there
    // once the popup is gone, with the window that was on top at the press.
    std::optional<std::string> name_of_item_clicked(const Choice& choice) {
        const Control opener = control(choice.opener);
        EXPECT_EQ(opener.name, choice.opener);
        std::size_t since = log_lines();
        click(opener.cx(), opener.cy());
        auto shown = [&](const char* name) {
            Control item;
            EXPECT_TRUE(wait_until(
                [&] {
                    for (const auto& c : rectangles_in(log_, "item", false, since))
                        if (c.name == name) item = c;
                    return !item.name.empty();
                },
                10s))
                << name << " never showed:\n"
                << read_file(log_).value_or("");
            std::this_thread::sleep_for(kReachItem);
            return item;
        };
        if (choice.via) {
            const Control via = shown(choice.via);
            since = log_lines();
            click(via.cx(), via.cy());
        }
        const Control item = shown(choice.item);
        const auto pressed = std::chrono::steady_clock::now();
        click(item.cx(), item.cy());
        EXPECT_TRUE(wait_until([&] { return logged(std::string("clicked ") + choice.item); }, 5s));
        const auto top = stack_.top_window_at(item.cx(), item.cy(), pressed);
        EXPECT_TRUE(top && !top->title) << "the popup was not on top at the press";
        return names_->name_at(item.cx(), item.cy(), top ? top->id : 0, std::chrono::steady_clock::now() + 300ms);
    }

    std::filesystem::path log_;
    std::unique_ptr<BackgroundChild> app_;
    // The lookup outlives the stack that tells it of popups.
    std::shared_ptr<li::AtspiElementAtPoint> names_ = std::make_shared<li::AtspiElementAtPoint>();
    li::X11WindowStack stack_{
        [names = names_](std::uint64_t window, bool opened) { names->popup_shown(window, opened); }};
    li::XTestInputInjector input_;
};

TEST_P(PopupNamesDesktop, AnItemClickedAtOnceIsNamedFromWhatItsPopupShowedWhenItOpened) {
    names_->follow_popups(true);
    for (const auto& choice : GetParam().choices) {
        EXPECT_EQ(name_of_item_clicked(choice).value_or("(none)"), choice.item);
        if (HasFailure()) return;
    }
}

TEST_P(PopupNamesDesktop, UnfollowedAMenuClosedAtOnceNamesNothingRatherThanWhatItCovered) {
    names_->follow_popups(true);
    names_->follow_popups(false);
    const Choice& choice = GetParam().choices.front();
    // Not the control the menu covered.
    const auto name = name_of_item_clicked(choice);
    EXPECT_FALSE(name) << *name;
}

// What a popup showed, in pre-order with depths: a GTK 4 drop-down's list (rows without names of
// their own, their labels narrower than they are) and a menu item.
TEST(PopupItems, ThePointIsNamedByTheDeepestOwnNameOrByTheTextOfAnUnnamedRow) {
    const std::vector<li::PopupItem> items{
        {"GtkPopover", ATSPI_ROLE_FILLER, {0, 0, 99, 99}, 1},   // 0
        {"GtkListView", ATSPI_ROLE_LIST, {0, 0, 99, 59}, 2},    // 1
        {"", ATSPI_ROLE_LIST_ITEM, {0, 0, 99, 29}, 3},          // 2
        {"Daily", ATSPI_ROLE_LABEL, {8, 8, 40, 20}, 4},         // 3
        {"", ATSPI_ROLE_LIST_ITEM, {0, 30, 99, 59}, 3},         // 4
        {"Weekly", ATSPI_ROLE_LABEL, {8, 38, 50, 50}, 4},       // 5
        {"Archive", ATSPI_ROLE_MENU_ITEM, {0, 60, 99, 89}, 2},  // 6
        {"Archive", ATSPI_ROLE_LABEL, {10, 62, 40, 87}, 3},     // 7
    };
    struct Case {
        int x, y;
        const char* name;
        std::vector<std::size_t> chain;
    };
    const Case cases[] = {
        {20, 15, "Daily", {0, 1, 2, 3}},  // on the label
        {90, 15, "Daily", {0, 1, 2}},     // beside it, in its row
        {90, 45, "Weekly", {0, 1, 4}},    // beside the next one
        {90, 70, "Archive", {0, 6}},      // a menu item's own name
        {20, 70, "Archive", {0, 6, 7}},   // and its label's
        {50, 95, "(none)", {0}},          // names made up from classes only
        {150, 150, "(none)", {}},         // outside the popup
    };
    for (const auto& c : cases) {
        EXPECT_EQ(li::item_name_at(items, c.x, c.y).value_or("(none)"), c.name) << c.x << "," << c.y;
        EXPECT_EQ(li::items_at(items, c.x, c.y), c.chain) << c.x << "," << c.y;
    }
}

// A click waits for the reading of its popup under way; one that came while it waited is what
// the popup shows, one made long before may be stale.
TEST(PopupMemory, AReadingComeWhileTheClickWaitedIsFreshAndAnEmptyOneLeavesTheLastStanding) {
    li::PopupMemory memory;
    const std::vector<li::PopupItem> menu{{"Print preview", ATSPI_ROLE_MENU_ITEM, {0, 0, 99, 29}, 1}};
    EXPECT_FALSE(memory.wait(7, std::chrono::steady_clock::now() + 1s)) << "no reading on its way";
    memory.expect(7, true);
    EXPECT_FALSE(memory.wait(7, std::chrono::steady_clock::now() + 10ms)) << "the reading has not come";
    std::thread reader([&] {
        std::this_thread::sleep_for(20ms);
        memory.read(7, menu);
    });
    EXPECT_TRUE(memory.wait(7, std::chrono::steady_clock::now() + 10s));
    reader.join();
    EXPECT_EQ(memory.name_at(7, 10, 10).value_or("(none)"), "Print preview");
    EXPECT_FALSE(memory.wait(7, std::chrono::steady_clock::now() + 1s)) << "read before the click";
    // Moved: the old reading stands until the new one, and an empty one (cut short) keeps it.
    memory.expect(7, false);
    memory.read(7, {});
    EXPECT_EQ(memory.name_at(7, 10, 10).value_or("(none)"), "Print preview");
    // Shown anew: what it showed before is gone.
    memory.expect(7, true);
    memory.missed(7);
    EXPECT_FALSE(memory.name_at(7, 10, 10));
}

const std::map<std::string, std::string> kGtk4Env{{"GSK_RENDERER", "cairo"}, {"GDK_BACKEND", "x11"}};

// "Priority" lies in a notebook's page below a group of its list's size; "Units" in a row of a list.
const std::vector<Choice> kGtk3Choices{{"File", "Print preview"}, {"Repeat", "Weekly"}, {"Priority", "Normal"}};
const std::vector<Choice> kGtk4Choices{
    {"Actions", "Archive"}, {"File", "Print preview"}, {"Repeat", "Weekly"}, {"Units", "Imperial"}};

// Qt keeps an open submenu below its item in the open menu; that menu's first item, counted from
// the menu's corner as a GTK 4 popover is from its opener's, would lie over the submenu's first
// item ("Metric") and fill its window but for a narrow margin.
const std::vector<Choice> kQtChoices{
    {"Settings", "Metric", "Units"}, {"Settings", "Imperial", "Units"}, {"File", "Close"}};

INSTANTIATE_TEST_SUITE_P(
    Toolkits, PopupNamesDesktop,
    ::testing::Values(PopupApp{"Gtk3", PV_CLICK_LABELS_APP, {}, 17, kGtk3Choices},
                      PopupApp{"Gtk4", PV_CLICK_LABELS_GTK4_APP, kGtk4Env, 11, kGtk4Choices},
                      PopupApp{
                          "Qt", PV_CLICK_LABELS_QT_APP, {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}, 2, kQtChoices}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pv::test
