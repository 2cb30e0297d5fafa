// The replay's desktop layer against a real desktop of its own: the accessibility search over a
// GTK application, the window list and activation under openbox, XTest clicks, wheel and keys,
// and pasting through xclip's clipboard.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/files.hpp"
#include "common/text.hpp"
#include "desktop/x_windows.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/accessibility_atspi.hpp"
#include "platform/linux/assistive_announcement.hpp"
#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/active_window_x11.hpp"
#include "platform/linux/atspi_point_reads.hpp"
#include "platform/linux/clipboard_xclip.hpp"
#include "platform/linux/element_at_point_atspi.hpp"
#include "platform/linux/embedded_origin.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "replay_desktop.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::InjectedKey;
using platform::MouseButton;
using platform::ElementRect;
using platform::NamedElement;
namespace li = platform::linux_impl;

constexpr int kSearchDepth = 7;
constexpr int kCollectDepth = 8;
constexpr std::chrono::milliseconds kBudget{2000};

// One desktop and one application for the whole binary: libatspi binds to its buses once.
ReplayDesktop* g_desktop = nullptr;
TestApp* g_app = nullptr;
unsigned long g_app_window = 0;
std::string g_rig_problem = "the test application did not come up";

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        desktop_ = std::make_unique<ReplayDesktop>();
        if (!desktop_->problem().empty()) {
            g_rig_problem = desktop_->problem();
            return;
        }
        app_ = std::make_unique<TestApp>(*desktop_);
        if (auto id = app_->wait_ready()) {
            g_desktop = desktop_.get();
            g_app = app_.get();
            g_app_window = *id;
        } else {
            g_rig_problem = "the test application never came up";
        }
    }
    void TearDown() override {
        g_app = nullptr;
        g_desktop = nullptr;
        app_.reset();
        desktop_.reset();
    }

private:
    std::unique_ptr<ReplayDesktop> desktop_;
    std::unique_ptr<TestApp> app_;
};

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// The point the replay clicks for an element.
struct Point {
    int x, y;
};
Point centre(const NamedElement& e) {
    return {e.rect.left + (e.rect.right - e.rect.left + 1) / 2, e.rect.top + (e.rect.bottom - e.rect.top + 1) / 2};
}

const NamedElement* named(const std::vector<NamedElement>& list, const std::string& name) {
    for (const auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

class ReplayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        PV_REQUIRE_RIG(g_app, g_rig_problem);
    }

    // The application's named elements, once its window is on the accessibility bus.
    std::vector<NamedElement> app_elements(const std::string& window = to_lower(kAppTitle)) {
        std::optional<std::vector<NamedElement>> found;
        wait_until([&] { return (found = tree_.find_named_elements(window, kSearchDepth, kCollectDepth, kBudget)).has_value(); },
                   10s);
        return found.value_or(std::vector<NamedElement>{});
    }

    // Brings the window to the front and waits until the window manager says it is active.
    void bring_to_front(unsigned long window, const std::string& title) {
        ASSERT_TRUE(windows_.activate(window));
        ASSERT_TRUE(wait_until([&] { return active_.title() == title; }, 5s)) << "never activated: " << title;
    }

    bool click_at(Point p) {
        return input_.move_to(p.x, p.y) && input_.button(MouseButton::Left, true) &&
               input_.button(MouseButton::Left, false);
    }

    li::AtspiAccessibility tree_;
    li::X11WindowList windows_;
    li::X11ActiveWindow active_;
    li::XTestInputInjector input_;
};

TEST_F(ReplayDesktopTest, FindsTheWindowsNamedElementsInPreOrderWithTheButtonWhereItIs) {
    auto list = app_elements();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, kAppTitle) << "the window itself comes first";
    const NamedElement* button = named(list, "Save report");
    const NamedElement* entry = named(list, "Report text");  // its accessible name, not a label
    const NamedElement* row = named(list, "Row 1");
    ASSERT_TRUE(button && entry && row);
    EXPECT_LT(button, row);
    EXPECT_LT(row, entry);
    // Rows scrolled out of sight are not showing, so not in the control view.
    EXPECT_EQ(named(list, "Row 200"), nullptr);
    for (const auto& e : list) EXPECT_FALSE(e.name.empty());

    auto box = g_app->layout("button");
    ASSERT_TRUE(box);
    Point p = centre(*button);
    EXPECT_TRUE(box->contains(p.x, p.y)) << p.x << "," << p.y << " outside the button at " << box->x << "," << box->y
                                         << " " << box->width << "x" << box->height;
    // Inclusive edges: the rectangle is the button's, to the pixel.
    EXPECT_EQ(button->rect.left, box->x);
    EXPECT_EQ(button->rect.right, box->x + box->width - 1);
    EXPECT_EQ(button->rect.bottom, box->y + box->height - 1);
}

TEST_F(ReplayDesktopTest, DepthsCountControlViewLevelsFromTheRoot) {
    ASSERT_FALSE(app_elements().empty());
    const std::string window = to_lower(kAppTitle);
    // root (1) > window (2): the application between them and the unnamed boxes inside the
    // window are looked through.
    EXPECT_FALSE(tree_.find_named_elements(window, 1, kCollectDepth, kBudget));
    EXPECT_TRUE(tree_.find_named_elements(window, 2, kCollectDepth, kBudget));
    EXPECT_FALSE(tree_.find_named_elements("save report", 2, kCollectDepth, kBudget));
    EXPECT_TRUE(tree_.find_named_elements("save report", 3, kCollectDepth, kBudget));

    auto only_window = tree_.find_named_elements(window, kSearchDepth, 0, kBudget);
    ASSERT_TRUE(only_window);
    ASSERT_EQ(only_window->size(), 1u);
    EXPECT_EQ(only_window->front().name, kAppTitle);

    // One level below the window: the button and the entry stand there, the rows one deeper.
    auto one_level = tree_.find_named_elements(window, kSearchDepth, 1, kBudget);
    ASSERT_TRUE(one_level);
    EXPECT_TRUE(named(*one_level, "Save report"));
    EXPECT_TRUE(named(*one_level, "Report text"));
    EXPECT_FALSE(named(*one_level, "Row 1"));
}

TEST_F(ReplayDesktopTest, ANameNoElementHasIsNotFound) {
    ASSERT_FALSE(app_elements().empty());
    EXPECT_FALSE(tree_.find_named_elements("no window has this name", kSearchDepth, kCollectDepth, kBudget));
}

TEST_F(ReplayDesktopTest, AHungApplicationCostsAtMostTheCallLimitOrWhatIsLeftOfTheBudget) {
    struct Case {
        std::chrono::milliseconds budget, bound;
        const char* why;
    };
    const Case cases[] = {
        // The call limit is 500 ms; libatspi's own limit for a newly registered application is 15 s.
        {kBudget, 3s, "one call limit"},
        // Below the call limit: the call itself got only what was left of the budget.
        {150ms, 450ms, "the budget"},
    };
    TestApp frozen(*g_desktop, "Frozen - Replay Test App");
    ASSERT_TRUE(frozen.wait_ready());
    for (const auto& c : cases) {
        ASSERT_FALSE(app_elements("frozen - replay test app").empty());
        ASSERT_EQ(kill(frozen.pid(), SIGSTOP), 0);
        auto start = std::chrono::steady_clock::now();
        auto found = tree_.find_named_elements("frozen - replay test app", kSearchDepth, kCollectDepth, c.budget);
        auto took = std::chrono::steady_clock::now() - start;
        kill(frozen.pid(), SIGCONT);
        EXPECT_LT(took, c.bound) << c.why << ": "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        if (c.budget < kBudget) {
            EXPECT_FALSE(found) << c.why;
        }
        // The stall is over once the application answers again.
        EXPECT_FALSE(app_elements().empty());
    }
}

TEST_F(ReplayDesktopTest, TheWindowListHasTheApplicationAndActivationBringsItToTheFront) {
    auto listed = windows_.windows();
    bool found = false;
    for (const auto& w : listed) found |= w.id == g_app_window && w.title == kAppTitle;
    EXPECT_TRUE(found) << listed.size() << " windows";

    TestApp cover(*g_desktop, "Cover - Replay Test App");
    auto cover_window = cover.wait_ready();
    ASSERT_TRUE(cover_window);
    bring_to_front(*cover_window, cover.title());
    bring_to_front(g_app_window, kAppTitle);

    // In front means on top of the stacking order, too.
    EXPECT_EQ(top_of_stacking(g_desktop->display()), g_app_window);
}

TEST_F(ReplayDesktopTest, ActivatingAWindowThatIsGoneOrNoneIsNotSent) {
    unsigned long gone = 0;
    {
        TestApp brief(*g_desktop, "Brief - Replay Test App");
        auto id = brief.wait_ready();
        ASSERT_TRUE(id);
        gone = *id;
    }
    ASSERT_TRUE(wait_until([&] {
        for (const auto& w : windows_.windows())
            if (w.id == gone) return false;
        return true;
    }));
    EXPECT_FALSE(windows_.activate(gone));
    EXPECT_FALSE(windows_.activate(0));
}

TEST_F(ReplayDesktopTest, TitlesAreValidUtf8FromEitherProperty) {
    XWindows made(g_desktop->display());
    ASSERT_TRUE(made.ok());
    struct Case {
        unsigned long id;
        std::string title;
    };
    unsigned long latin1 = made.make_window_latin1("Caf\xe9 only WM_NAME");
    made.map(latin1);
    std::vector<Case> cases = {
        {made.make_window("Broken \xff title"), "Broken \xEF\xBF\xBD title"},  // U+FFFD
        {latin1, "Caf\xC3\xA9 only WM_NAME"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> title;
        wait_until([&] {
            for (const auto& w : windows_.windows())
                if (w.id == c.id) title = w.title;
            return title.has_value();
        });
        EXPECT_EQ(title, c.title);
    }
}

TEST_F(ReplayDesktopTest, AnInjectedClickPressesTheButtonFoundByName) {
    bring_to_front(g_app_window, kAppTitle);
    const NamedElement* button = nullptr;
    auto list = app_elements();
    ASSERT_TRUE(button = named(list, "Save report"));
    ASSERT_TRUE(click_at(centre(*button)));
    EXPECT_TRUE(g_app->wait_for_line("clicked Save report"));
}

TEST_F(ReplayDesktopTest, OneWheelEventScrollsTheListDown) {
    bring_to_front(g_app_window, kAppTitle);
    auto list = g_app->layout("list");
    ASSERT_TRUE(list);
    ASSERT_TRUE(input_.move_to(list->x + list->width / 2, list->y + list->height / 2));
    ASSERT_TRUE(input_.wheel_down());
    std::optional<int> position;
    EXPECT_TRUE(wait_until([&] {
        for (const auto& l : g_app->lines())
            if (l.rfind("scrolled ", 0) == 0) position = std::stoi(l.substr(9));
        return position && *position > 0;
    })) << "never scrolled down";
}

TEST_F(ReplayDesktopTest, PasteTypesTheExactTextIntoTheEntryAndReturnActivatesIt) {
    bring_to_front(g_app_window, kAppTitle);
    auto entry = g_app->layout("entry");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(click_at({entry->x + entry->width / 2, entry->y + entry->height / 2}));
    const std::string text = "it's \xE2\x80\x99quoted\xE2\x80\x99 caf\xC3\xA9 \xF0\x9F\x98\x80 $(id) `x` \"y\"";
    li::XclipClipboard board;
    auto set = board.set_text(text);
    ASSERT_TRUE(set.ok()) << set.error();
    ASSERT_TRUE(input_.key(InjectedKey::LeftControl, true));
    ASSERT_TRUE(input_.key(InjectedKey::V, true));
    ASSERT_TRUE(input_.key(InjectedKey::V, false));
    ASSERT_TRUE(input_.key(InjectedKey::LeftControl, false));
    EXPECT_TRUE(g_app->wait_for_line("text " + text));
    ASSERT_TRUE(input_.key(InjectedKey::Return, true));
    ASSERT_TRUE(input_.key(InjectedKey::Return, false));
    EXPECT_TRUE(g_app->wait_for_line("activated " + text));
}

// Temporarily changes this process's environment; put back when it goes.
class EnvChange {
public:
    EnvChange(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvChange() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(ReplayDesktopTest, TheClipboardFailsWithAReasonWhenItCannotBeSet) {
    struct Case {
        const char* variable;
        const char* value;
        const char* reason;
    };
    TempDir empty;
    const Case cases[] = {
        {"PATH", empty.path().c_str(), "xclip is not installed"},
        {"DISPLAY", nullptr, "no X display"},
    };
    for (const auto& c : cases) {
        EnvChange change(c.variable, c.value);
        li::XclipClipboard board;
        auto set = board.set_text("anything");
        ASSERT_FALSE(set.ok()) << c.variable;
        EXPECT_NE(set.error().find(c.reason), std::string::npos) << set.error();
    }
}

// Stand-ins for xclip on PATH: what xclip does wrong must not pass for a set clipboard.
TEST_F(ReplayDesktopTest, TheClipboardIsSetOnlyWhenXclipTookIt) {
    struct Case {
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"cat > /dev/null; exit 0", "xclip never took the clipboard"},
        {"cat > /dev/null; exit 3", "xclip failed with exit code 3"},
        {"exec sleep 30", "xclip did not finish in time"},
    };
    const std::string text = "secret 'text' \xE2\x80\x99 $(id)\n";
    for (const auto& c : cases) {
        TempDir bin;
        fs::path fake = bin.path() / "xclip";
        ASSERT_TRUE(write_file_atomic(fake, std::string("#!/bin/sh\n") + c.script + "\n"));
        fs::permissions(fake, fs::perms::owner_all);
        EnvChange change("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str());
        li::XclipClipboard board(1s);
        auto start = std::chrono::steady_clock::now();
        auto set = board.set_text(text);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.script;
        ASSERT_FALSE(set.ok()) << c.script;
        EXPECT_NE(set.error().find(c.reason), std::string::npos) << set.error();
    }
}

TEST_F(ReplayDesktopTest, XclipGetsTheTextOnStandardInputAndNeverOnItsCommandLine) {
    TempDir bin;
    fs::path fake = bin.path() / "xclip";
    ASSERT_TRUE(write_file_atomic(fake, "#!/bin/sh\ncat > \"$0.in\"; echo \"$@\" > \"$0.args\"; exit 0\n"));
    fs::permissions(fake, fs::perms::owner_all);
    EnvChange change("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str());
    const std::string text = "secret 'text' \xE2\x80\x99 $(id)\n";
    li::XclipClipboard(200ms).set_text(text);
    EXPECT_EQ(read_file(bin.path() / "xclip.in"), text);
    EXPECT_EQ(read_file(bin.path() / "xclip.args"), "-selection clipboard -in\n");
}

TEST_F(ReplayDesktopTest, TheClipboardReadsBackItsTextWithinItsBounds) {
    li::XclipClipboard board(1s);
    const std::string text = "it's \xE2\x80\x99 caf\xC3\xA9\n two lines \xF0\x9F\x98\x80";
    ASSERT_TRUE(board.set_text(text).ok());
    auto got = board.text();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>(text));

    // An xclip that never stops printing, or never prints, is cut off by its bounds.
    struct Case {
        const char* script;
        const char* reason;
    };
    for (const Case& c : {Case{"exec yes", "more text than can be kept"}, Case{"exec sleep 30", "did not finish in time"}}) {
        TempDir bin;
        fs::path fake = bin.path() / "xclip";
        ASSERT_TRUE(write_file_atomic(fake, std::string("#!/bin/sh\n") + c.script + "\n"));
        fs::permissions(fake, fs::perms::owner_all);
        EnvChange change("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str());
        auto start = std::chrono::steady_clock::now();
        auto read = board.text();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.script;
        ASSERT_FALSE(read.ok()) << c.script;
        EXPECT_NE(read.error().find(c.reason), std::string::npos) << read.error();
    }
}

// The accessibility bus's flags, through the same session-bus reader the announcement uses.
std::optional<bool> status_flag(const char* name) { return li::session_accessibility_status()->get(name); }

bool set_status_flag(const char* name, bool on) { return li::session_accessibility_status()->set(name, on); }

// A flag of the accessibility bus turned on by hand, off again when it goes.
class StatusFlagOn {
public:
    explicit StatusFlagOn(const char* name) : name_(name) { set_status_flag(name_, true); }
    ~StatusFlagOn() { set_status_flag(name_, false); }

private:
    const char* name_;
};

// The lookup as the replay makes it, timed: the window by name, then the label among its
// elements, with the whole patience as the budget.
struct Lookup {
    std::optional<NamedElement> element;
    std::chrono::milliseconds took{0};
};

Lookup look_up(li::AtspiAccessibility& tree, const std::string& window, const std::string& label) {
    Lookup out;
    auto start = std::chrono::steady_clock::now();
    auto list = tree.find_named_elements(to_lower(window), kSearchDepth, kCollectDepth, kBudget);
    out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (list)
        if (const NamedElement* e = named(*list, label)) out.element = *e;
    return out;
}

// Looks up until the label turns up (applications register and build their trees a moment
// after their windows show), bounded.
Lookup look_up_until_found(li::AtspiAccessibility& tree, const std::string& window, const std::string& label,
                           std::chrono::milliseconds limit = 20s) {
    Lookup last;
    wait_until([&] { return (last = look_up(tree, window, label)).element.has_value(); }, limit);
    return last;
}

std::string box_text(const ScreenBox& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

TEST_F(ReplayDesktopTest, OnAScaledGtkWindowTheRectangleIsInDevicePixelsAndTheClickPressesTheButton) {
    TestApp scaled(*g_desktop, "Scaled - Replay Test App", {}, {{"GDK_SCALE", "2"}});
    auto window = scaled.wait_ready();
    ASSERT_TRUE(window);
    bring_to_front(*window, scaled.title());
    auto found = look_up_until_found(tree_, scaled.title(), "Save report");
    ASSERT_TRUE(found.element) << "the button was never found";
    auto box = scaled.layout("button");  // device pixels, from the application itself
    ASSERT_TRUE(box);
    const ElementRect& r = found.element->rect;
    EXPECT_NEAR(r.left, box->x, 2) << box_text(*box);
    EXPECT_NEAR(r.top, box->y, 2) << box_text(*box);
    EXPECT_NEAR(r.right - r.left + 1, box->width, 3) << box_text(*box);
    EXPECT_NEAR(r.bottom - r.top + 1, box->height, 3) << box_text(*box);
    ASSERT_TRUE(click_at(centre(*found.element)));
    EXPECT_TRUE(scaled.wait_for_line("clicked Save report"));
}

TEST_F(ReplayDesktopTest, OnAScaledQtWindowTheClickAtTheFoundPointPressesTheButton) {
    // Qt exposes its tree only while assistive technology is announced; a lookup announces it.
    tree_.find_named_elements("no window has this name", kSearchDepth, kCollectDepth, 100ms);
    QtApp qt(*g_desktop, "Scaled Qt - Replay Test App", {{"QT_SCALE_FACTOR", "2"}});
    auto window = qt.wait_ready();
    ASSERT_TRUE(window);
    bring_to_front(*window, qt.title());
    auto found = look_up_until_found(tree_, qt.title(), "Save report");
    ASSERT_TRUE(found.element) << "the button was never found";
    auto box = qt.button();
    ASSERT_TRUE(box);
    Point p = centre(*found.element);
    EXPECT_TRUE(box->contains(p.x, p.y)) << p.x << "," << p.y << " outside " << box_text(*box);
    ASSERT_TRUE(click_at(p));
    EXPECT_TRUE(qt.wait_for_line("clicked Save report"));
}

TEST_F(ReplayDesktopTest, AButtonBesideA3000RowTreeViewIsFoundWellWithinTheBudgetAndPressed) {
    TestApp big(*g_desktop, "Big Tree - Replay Test App", {"--tree", "3000"});
    auto window = big.wait_ready();
    ASSERT_TRUE(window);
    ASSERT_TRUE(big.wait_for_line("settled", 30s));
    bring_to_front(*window, big.title());
    ASSERT_TRUE(look_up_until_found(tree_, big.title(), "Save report").element);
    // Once the application is on the bus, one lookup as the replay makes it.
    auto found = look_up(tree_, big.title(), "Save report");
    ASSERT_TRUE(found.element);
    RecordProperty("lookup_ms", static_cast<int>(found.took.count()));
    std::printf("lookup beside a 3000-row tree view: %lld ms\n", static_cast<long long>(found.took.count()));
    EXPECT_LT(found.took, 2s);
    ASSERT_TRUE(click_at(centre(*found.element)));
    EXPECT_TRUE(big.wait_for_line("clicked Save report"));
}

TEST_F(ReplayDesktopTest, ALabelInAWebKitGtkPageIsFoundThroughItsHiddenWrappersAndPressed) {
    WebApp web(*g_desktop, "Orders - Web App",
               "<!doctype html><title>Orders</title><h1>Orders</h1>"
               "<button onclick=\"document.title='Approved'\">Approve order</button>");
    ASSERT_TRUE(web.wait_for_line("loaded", 20s)) << "the page never loaded";
    auto found = look_up_until_found(tree_, web.title(), "Approve order");
    ASSERT_TRUE(found.element) << "the page's button was never found";
    std::optional<unsigned long> id;
    for (const auto& w : windows_.windows())
        if (w.title == web.title()) id = w.id;
    ASSERT_TRUE(id);
    bring_to_front(*id, web.title());
    found = look_up(tree_, web.title(), "Approve order");
    ASSERT_TRUE(found.element);
    ASSERT_TRUE(click_at(centre(*found.element)));
    EXPECT_TRUE(web.wait_for_line("title Approved")) << "the page never saw the click";
}

struct BrowserCase {
    Browser browser;
    const char* name;
};

class BrowserPageTest : public ReplayDesktopTest, public ::testing::WithParamInterface<BrowserCase> {};

TEST_P(BrowserPageTest, ALabelInTheBrowsersPageIsFoundAndPressed) {
    // Started the way the README says: while the desktop's accessibility is on.
    StatusFlagOn accessibility("IsEnabled");
    ASSERT_EQ(status_flag("IsEnabled"), true);
    BrowserWindow browser(*g_desktop, GetParam().browser,
                          "<!doctype html><title>Invoices</title><h1>Invoices</h1>"
                          "<button onclick=\"document.title='Invoice sent'\">Send invoice</button>"
                          "<p><select aria-label=Currency><option>Euro<option>Yen</select>"
                          "<p><button onclick=\"dlg.showModal()\">Open dialog</button>"
                          "<dialog id=dlg><p>Sure?<button onclick=\"dlg.close()\">Close</button></dialog>");
    ASSERT_TRUE(browser.running());
    auto title = wait_for_window_title("Invoices", 30s);
    ASSERT_TRUE(title) << GetParam().name << " never showed its window";
    auto found = look_up_until_found(tree_, *title, "Send invoice", 30s);
    ASSERT_TRUE(found.element) << "the page's button was never found";
    std::optional<unsigned long> id;
    for (const auto& w : windows_.windows())
        if (w.title == *title) id = w.id;
    ASSERT_TRUE(id);
    bring_to_front(*id, *title);
    found = look_up(tree_, *title, "Send invoice");
    ASSERT_TRUE(found.element);
    ASSERT_TRUE(click_at(centre(*found.element)));
    const auto sent = wait_for_window_title("Invoice sent");
    ASSERT_TRUE(sent) << "the page never saw the click";

    // A click on the page beside the button, then one on the button, each named as the
    // recorder names it, at once: a browser that answers a point from its previous hit test
    // gives the page for the button.
    const Point button = centre(*found.element);
    const Point beside{button.x + 300, button.y};
    li::AtspiElementAtPoint names;
    ASSERT_TRUE(click_at(beside));
    EXPECT_NE(names.name_at(beside.x, beside.y, 0, std::chrono::steady_clock::now() + 2s), "Send invoice");
    ASSERT_TRUE(click_at(button));
    EXPECT_EQ(names.name_at(button.x, button.y, 0, std::chrono::steady_clock::now() + 2s).value_or("(none)"),
              "Send invoice");

    // A closed select whose answer to the point is its unnamed list, inside the named box
    // (Firefox; Chromium answers the list's last option).
    if (GetParam().browser == Browser::Firefox) {
        auto select = look_up(tree_, *sent, "Currency");
        ASSERT_TRUE(select.element) << "the select was never found";
        const Point currency = centre(*select.element);
        EXPECT_EQ(names.name_at(currency.x, currency.y, 0, std::chrono::steady_clock::now() + 2s).value_or("(none)"),
                  "Currency");
    }
    // A button that opens a modal dialog: the page, inert under the dialog by the time the name
    // is asked, answers itself, and its title is no name of the button.
    auto opener = look_up(tree_, *sent, "Open dialog");
    ASSERT_TRUE(opener.element) << "the dialog's button was never found";
    const Point open = centre(*opener.element);
    ASSERT_TRUE(click_at(open));
    EXPECT_NE(names.name_at(open.x, open.y, 0, std::chrono::steady_clock::now() + 2s), "Invoice sent");
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserPageTest,
                         ::testing::Values(BrowserCase{Browser::Chromium, "Chromium"},
                                           BrowserCase{Browser::Firefox, "Firefox"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplayDesktopTest, ALookupAnnouncesAssistiveTechnologyUntilItFinds) {
    ASSERT_EQ(status_flag("IsEnabled"), false);
    {
        li::AtspiAccessibility tree;
        EXPECT_FALSE(tree.find_named_elements("no window has this name", kSearchDepth, kCollectDepth, 100ms));
        EXPECT_EQ(status_flag("IsEnabled"), true);
        EXPECT_EQ(status_flag("ScreenReaderEnabled"), false);
        EXPECT_TRUE(tree.find_named_elements(to_lower(kAppTitle), kSearchDepth, kCollectDepth, kBudget));
        EXPECT_EQ(status_flag("IsEnabled"), false);
        EXPECT_FALSE(tree.find_named_elements("no window has this name", kSearchDepth, kCollectDepth, 100ms));
    }
    // Gone: put back at once.
    EXPECT_EQ(status_flag("IsEnabled"), false);
}

TEST(AccessibleGeometry, TheFrameIsLaidOntoAWindowOfTheApplicationBySizeThenPlace) {
    struct Case {
        const char* what;
        ElementRect frame;
        std::vector<li::DeviceBox> boxes;
        double scale;
        long dx, dy;
    };
    const Case cases[] = {
        {"unscaled client area", {100, 50, 519, 409}, {{100, 50, 420, 360}}, 1, 0, 0},
        {"GDK_SCALE=2, the frame with its decorations", {50, 25, 474, 409},
         {{105, 80, 840, 720}, {100, 50, 850, 770}}, 2, 0, 0},
        {"factor 1.5", {100, 100, 499, 399}, {{150, 150, 600, 450}}, 1.5, 0, 0},
        {"counted from its own window", {0, 0, 419, 359}, {{300, 200, 420, 360}}, 1, 300, 200},
        {"counted from its own window at GDK_SCALE=2", {0, 0, 419, 359}, {{300, 200, 840, 720}}, 2, 300, 200},
        {"its frame where the decorations begin", {100, 25, 519, 384}, {{100, 50, 420, 360}, {99, 25, 422, 386}}, 1, 0,
         25},
        {"the place that fits wins over a shift", {0, 0, 419, 359}, {{300, 200, 420, 360}, {0, 0, 420, 360}}, 1, 0, 0},
        {"drawn inside a border of 5 all round", {0, 0, 549, 289}, {{680, 390, 560, 300}}, 1, 685, 395},
        {"the same at GDK_SCALE=2", {0, 0, 549, 289}, {{680, 390, 1120, 600}}, 2, 690, 400},
        {"a size off by the border is not a shift", {0, 0, 989, 789}, {{100, 100, 1000, 800}}, 1, 105, 105},
        {"width and height disagree", {0, 0, 399, 299}, {{0, 0, 800, 300}}, 1, 0, 0},
        {"no window", {0, 0, 399, 299}, {}, 1, 0, 0},
        {"an empty frame", {0, 0, -1, -1}, {{0, 0, 800, 600}}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const li::AccessibleGeometry g = li::fit_geometry(c.frame, c.boxes);
        EXPECT_EQ(g.scale, c.scale) << c.what;
        EXPECT_EQ(g.dx, c.dx) << c.what;
        EXPECT_EQ(g.dy, c.dy) << c.what;
    }
}

// Names the toolkits make up, or leave blank, are no name a click can be labelled with.
TEST(AccessibleNames, BlanksAndClassNamesNameNothing) {
    const struct {
        const char* name;
        bool nothing;
    } cases[] = {
        {"", true},         {" ", true},         {" \t\n", true},         {"GtkPopoverMenu", true},
        {"AdwGizmo", true}, {"AdwLeaflet", true}, {"Gtk", false},          {"Gtkish", false},
        {"Adwords", false}, {"Adw Gizmo", false}, {"GtkBox 2", false},     {"=", false},
        {" 7 ", false},     {"Save", false},      {"Advanced", false},     {"GtkBuiltinIcon", true},
    };
    for (const auto& c : cases) EXPECT_EQ(li::names_nothing(c.name), c.nothing) << '"' << c.name << '"';
}

// Measured on GTK 4.8: a popover's places are its popup window's, counted from the corner of
// the widget that opened it.
TEST(AccessibleGeometry, APopoverIsLaidOntoItsPopupFromItsOpenersCorner) {
    const li::AccessibleGeometry gtk4{1, 685, 395}, gtk4_scaled{2, 690, 400};
    // A menu button, its menu and an item of it; a drop-down, its list and a row of it.
    const ElementRect button{309, 98, 398, 131}, menu{309, 98, 422, 217}, menu_item{330, 118, 401, 147};
    const ElementRect dropdown{16, 236, 91, 269}, list{16, 242, 108, 361}, row{28, 261, 96, 276};
    struct Fits {
        const char* what;
        li::AccessibleGeometry window;
        ElementRect opener, popover;
        li::DeviceBox popup;
        ElementRect item, item_on_screen;
    };
    const Fits fits[] = {
        // A menu button's menu as big as its popup.
        {"menu", gtk4, button, menu, {982, 525, 114, 120}, menu_item, {1003, 545, 1074, 574}},
        // A drop-down's list inside its popup's shadow.
        {"list", gtk4, dropdown, list, {698, 663, 93, 126}, row, {710, 688, 778, 703}},
        {"menu at GDK_SCALE=2", gtk4_scaled, button, menu, {1004, 510, 228, 240}, menu_item, {1046, 550, 1189, 609}},
    };
    for (const auto& c : fits) {
        const auto g = li::fit_popover(c.window, c.opener, c.popover, c.popup);
        ASSERT_TRUE(g.has_value()) << c.what;
        const ElementRect r = g->to_screen(c.item);
        const ElementRect& want = c.item_on_screen;
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({want.left, want.top, want.right, want.bottom}))
            << c.what;
    }
    struct Misfit {
        const char* what;
        li::AccessibleGeometry window;
        ElementRect opener, popover;
        li::DeviceBox popup;
    };
    const Misfit misfits[] = {
        // A GTK 3 list, drawn in its popup where the window's geometry puts it.
        {"GTK 3 list", {1, 0, 0}, {36, 239, 128, 272}, {36, 236, 128, 330}, {36, 236, 93, 95}},
        // The opener's own label, far smaller than the popup.
        {"label", gtk4, {24, 66, 46, 81}, {24, 66, 46, 81}, {698, 479, 128, 108}},
        {"bigger than the popup", gtk4, button, {309, 98, 522, 317}, {982, 525, 114, 120}},
    };
    for (const auto& c : misfits) EXPECT_FALSE(li::fit_popover(c.window, c.opener, c.popover, c.popup)) << c.what;
}

TEST(AccessibleGeometry, RectanglesKeepTheirInclusiveEdgesAndPointsGoBackIntoTheirUnit) {
    struct Case {
        li::AccessibleGeometry g;
        ElementRect in, out;
    };
    const Case cases[] = {
        {{2, 0, 0}, {10, 20, 29, 39}, {20, 40, 59, 79}},  // 20 units wide: 40 pixels
        {{1.5, 0, 0}, {1, 1, 2, 2}, {1, 1, 4, 4}},
        {{1, 0, 0}, {-5, 7, 99, 8}, {-5, 7, 99, 8}},
        {{1, 300, 200}, {0, 0, 99, 19}, {300, 200, 399, 219}},
        {{2, 300, 200}, {10, 5, 59, 24}, {320, 210, 419, 249}},
    };
    for (const auto& c : cases) {
        const ElementRect r = c.g.to_screen(c.in);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.g.scale << " +" << c.g.dx << "," << c.g.dy;
        // The rectangle's middle goes back into the element; at a whole factor every corner.
        std::vector<std::pair<int, int>> points{{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
        if (c.g.scale == static_cast<int>(c.g.scale))
            points.insert(points.end(), {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}});
        for (const auto& [x, y] : points) {
            const li::DevicePoint p = c.g.to_accessible(x, y);
            EXPECT_TRUE(p.x >= c.in.left && p.x <= c.in.right && p.y >= c.in.top && p.y <= c.in.bottom)
                << x << "," << y << " went back to " << p.x << "," << p.y;
        }
    }
}

// The office suite's GTK host widget at (0, 44) holds the suite's root, which says it is at
// (0, 19); a GTK entry the suite embeds says again where it really is.
TEST(EmbeddedOrigin, ARootOfItsHostsSizeElsewhereMovesTheSubtreeAndAnEmbeddedOneMovesItBack) {
    struct Step {
        ElementRect parent, child;
        std::int64_t dx, dy;  // below the child
    };
    const Step walk[] = {
        {{0, 19, 1919, 1079}, {0, 44, 1919, 1079}, 0, 0},   // smaller: an ordinary child
        {{0, 44, 1919, 1079}, {0, 19, 1919, 1054}, 0, 25},  // the suite's root
        {{0, 19, 1919, 1054}, {0, 58, 1390, 96}, 0, 25},    // a toolbar inside it
        {{4, 60, 210, 93}, {4, 60, 210, 93}, 0, 25},        // the same place: nothing new
        {{4, 60, 210, 93}, {4, 85, 210, 118}, 0, 0},        // the GTK entry it embeds
        {{4, 85, 210, 118}, {13, 80, 219, 113}, -9, 5},     // both ways at once
    };
    li::EmbeddedOrigin origin;
    for (const auto& s : walk) {
        origin = origin.below(s.parent, s.child);
        EXPECT_EQ(origin.dx, s.dx) << s.child.left << "," << s.child.top;
        EXPECT_EQ(origin.dy, s.dy) << s.child.left << "," << s.child.top;
    }
    // A point drawn at (344, 102) is asked where the suite counts it.
    li::EmbeddedOrigin suite{0, 25};
    EXPECT_EQ(suite.asked({344, 102}).y, 77);
    EXPECT_EQ(suite.asked({344, 102}).x, 344);
    EXPECT_EQ((li::EmbeddedOrigin{0, -3000000000LL}).asked({0, 0}).y, INT32_MAX);
}

// Without a display, and on a display without XTest, nothing can be injected.
TEST(InjectorWithoutXTest, EveryCallAnswersFalse) {
    PrivateXServer bare(640, 480, false, {"-extension", "XTEST"});
    ASSERT_FALSE(bare.display().empty());
    for (const char* display : {static_cast<const char*>(nullptr), bare.display().c_str()}) {
        EnvChange change("DISPLAY", display);
        li::XTestInputInjector input;
        EXPECT_FALSE(input.move_to(10, 10));
        EXPECT_FALSE(input.button(MouseButton::Left, true));
        EXPECT_FALSE(input.wheel_down());
        EXPECT_FALSE(input.key(InjectedKey::LeftControl, true));
    }
}

TEST(WindowListWithoutWindowManager, IsEmpty) {
    PrivateXServer bare(640, 480, false);
    ASSERT_FALSE(bare.display().empty());
    EnvChange change("DISPLAY", bare.display().c_str());
    XWindows made(bare.display());
    made.make_window("Unmanaged");
    li::X11WindowList windows;
    EXPECT_TRUE(windows.windows().empty());
}

}  // namespace
}  // namespace pv::test
