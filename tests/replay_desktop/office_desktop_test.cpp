// The office suite's spreadsheet on a desktop of its own, its window moved off its start place:
// the sheet's cells in sight are listed row by row (its table has 2^31 - 1 children), and
// clicks by label land where the suite draws its cells and buttons, about a menu bar's height
// below where it reports them.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/files.hpp"
#include "common/text.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/accessibility_atspi.hpp"
#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "platform/linux/window_list_x11.hpp"
#include "replay/target_finding.hpp"
#include "replay_desktop.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace li = platform::linux_impl;
using platform::NamedElement;

constexpr const char* kApp = "LibreOffice Calc";

// A profile that shows no first-start dialogs and sends whatever would go out to a closed
// loopback port.
constexpr const char* kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>9</value></prop></item>
</oor:items>
)";

struct Office {
    std::unique_ptr<ReplayDesktop> desktop;
    std::unique_ptr<BackgroundChild> suite;
    std::string title;
    std::string problem = "the office suite never came up";
};
Office* g_office = nullptr;
std::string g_problem = "the office suite never came up";

class OfficeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        office_.desktop = std::make_unique<ReplayDesktop>();
        if (!office_.desktop->problem().empty()) {
            g_problem = office_.desktop->problem();
            return;
        }
        fs::path profile = office_.desktop->folder() / "office-profile";
        fs::create_directories(profile / "user");
        write_file_atomic(profile / "user" / "registrymodifications.xcu", kProfileSettings);
        auto env = office_.desktop->env();
        env["SAL_USE_VCLPLUGIN"] = "gtk3";
        const auto start = std::chrono::steady_clock::now();
        office_.suite = std::make_unique<BackgroundChild>(
            std::vector<std::string>{"soffice", "--calc", "--norestore", "--nologo", "--nodefault",
                                     "-env:UserInstallation=file://" + profile.string(), "private:factory/scalc"},
            env, office_.desktop->folder() / "office.log");
        // A first start with a fresh profile takes a while (most of it setting up the profile).
        auto title = wait_for_window_title(std::string(" - ") + kApp, 90s);
        if (!title) return;
        std::printf("the spreadsheet's window came up after %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()));
        li::X11WindowList windows;
        std::optional<unsigned long> id;
        for (const auto& w : windows.windows())
            if (w.title == *title) id = w.id;
        if (!id || !place_window(office_.desktop->display(), *id, 140, 90, 1000, 640)) {
            g_problem = "the spreadsheet's window could not be moved";
            return;
        }
        windows.activate(*id);
        office_.title = *title;
        g_office = &office_;
    }
    void TearDown() override {
        g_office = nullptr;
        office_.suite.reset();
        office_.desktop.reset();
    }

private:
    Office office_;
};

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);

const NamedElement* named(const std::vector<NamedElement>& list, std::string_view name) {
    for (const auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

// The first element of that role and name below the desktop (lists of more than 200 children
// are not entered) with the state set, read straight from the tree.
struct Found {
    bool found = false;
    bool has_state = false;
};

Found find_state(AtspiAccessible* node, const char* role, std::string_view name, AtspiStateType state, int depth) {
    Found out;
    GError* error = nullptr;
    gchar* node_role = atspi_accessible_get_role_name(node, &error);
    g_clear_error(&error);
    gchar* node_name = atspi_accessible_get_name(node, &error);
    g_clear_error(&error);
    bool match = node_role && node_name && std::string_view(node_role) == role && name == node_name;
    g_free(node_role);
    g_free(node_name);
    if (match) {
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        out.found = true;
        out.has_state = states && atspi_state_set_contains(states, state);
        if (states) g_object_unref(states);
        return out;
    }
    if (depth > 16) return out;
    gint count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    if (count > 200) {
        // A table: its cell of that name, by row and column.
        AtspiTable* table = atspi_accessible_get_table_iface(node);
        if (!table) return out;
        for (gint row = 0; row < 8 && !out.found; ++row)
            for (gint column = 0; column < 8 && !out.found; ++column) {
                li::AccessiblePtr cell(atspi_table_get_accessible_at(table, row, column, &error));
                g_clear_error(&error);
                if (cell) out = find_state(cell.get(), role, name, state, depth + 1);
            }
        g_object_unref(table);
        return out;
    }
    for (gint i = 0; i < count && !out.found; ++i) {
        li::AccessiblePtr child(atspi_accessible_get_child_at_index(node, i, &error));
        g_clear_error(&error);
        if (child) out = find_state(child.get(), role, name, state, depth + 1);
    }
    return out;
}

bool element_has_state(const char* role, std::string_view name, AtspiStateType state) {
    std::lock_guard<std::mutex> g(li::atspi_lock());
    if (!li::connect_atspi_once()) return false;
    li::set_atspi_call_timeout(2000ms);
    li::handle_atspi_messages();
    li::AccessiblePtr desktop(atspi_get_desktop(0));
    return desktop && find_state(desktop.get(), role, name, state, 0).has_state;
}

class DiagLines final : public replay::DiagnosticSink {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        PV_REQUIRE_RIG(g_office, g_problem);
        ports_.clock = platform::make_steady_clock();
        ports_.accessibility = tree_;
        ports_.input = std::make_shared<li::XTestInputInjector>();
        ports_.diagnostics = diag_;
        // The suite joins the bus a moment after its window shows, and builds its sheet later.
        ASSERT_TRUE(wait_until([&] { return named(elements(), "B2") != nullptr; }, 60s))
            << "the sheet's cells never showed on the accessibility bus";
    }

    std::vector<NamedElement> elements() {
        return tree_->find_named_elements(to_lower(kApp), replay::kSearchDepth, replay::kCollectDepth, 2000ms)
            .value_or(std::vector<NamedElement>{});
    }

    std::string diagnostics() const {
        std::string out;
        for (const auto& l : diag_->lines) out += l + "\n";
        return out;
    }

    std::shared_ptr<li::AtspiAccessibility> tree_ = std::make_shared<li::AtspiAccessibility>();
    std::shared_ptr<DiagLines> diag_ = std::make_shared<DiagLines>();
    replay::ReplayPorts ports_;
};

TEST_F(OfficeTest, EveryRowOfTheSheetInSightIsListedInOrder) {
    const auto start = std::chrono::steady_clock::now();
    auto list = elements();
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("lookup of the spreadsheet's window: %lld ms, %zu elements\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                list.size());
    EXPECT_LT(took, 2s);
    // Rows 2 to 6 lie 16,384 children apart from each other.
    const NamedElement* previous = nullptr;
    for (const char* name : {"A1", "B1", "A2", "B2", "C2", "A3", "A4", "A5", "A6", "D6", "A12"}) {
        const NamedElement* cell = named(list, name);
        ASSERT_NE(cell, nullptr) << name << " is not listed";
        if (previous) {
            EXPECT_LT(previous, cell) << name << " is out of order";
        }
        previous = cell;
    }
}

TEST_F(OfficeTest, AHitTestAtACellsReportedCentreTellsHowFarBelowItIsDrawn) {
    auto list = elements();
    const NamedElement* b2 = named(list, "B2");
    ASSERT_NE(b2, nullptr);
    replay::Point c = replay::centre_of(b2->rect);
    auto hit = tree_->hit_test(c.x, c.y, 2000ms);
    ASSERT_TRUE(hit);
    ASSERT_FALSE(hit->path.empty());
    EXPECT_EQ(hit->path.front().name, g_office->title);
    // Drawn below its rectangle by the height of the menu bar above the suite's own area.
    EXPECT_EQ(hit->drawn_dx, 0);
    EXPECT_GT(hit->drawn_dy, 15);
    EXPECT_LT(hit->drawn_dy, 40);
    EXPECT_NE(hit->path.back(), *b2) << "a cell further up is drawn at B2's reported centre";
    auto there = tree_->hit_test(c.x + hit->drawn_dx, c.y + hit->drawn_dy, 2000ms);
    ASSERT_TRUE(there);
    ASSERT_FALSE(there->path.empty());
    EXPECT_EQ(there->path.back(), *b2);
}

TEST_F(OfficeTest, ACellOfRow2FoundByItsNameIsClickedAndSelected) {
    ASSERT_FALSE(element_has_state("table cell", "B2", ATSPI_STATE_FOCUSED));
    EXPECT_TRUE(replay::click_element(ports_, "B2", kApp, 0, 0));
    EXPECT_TRUE(wait_until([] { return element_has_state("table cell", "B2", ATSPI_STATE_FOCUSED); }, 5s))
        << diagnostics();
    EXPECT_NE(diagnostics().find("would miss 'B2'"), std::string::npos) << diagnostics();
}

TEST_F(OfficeTest, AToolbarButtonReportedAboveWhereItIsDrawnIsPressed) {
    ASSERT_FALSE(element_has_state("toggle button", "Bold", ATSPI_STATE_CHECKED));
    EXPECT_TRUE(replay::click_element(ports_, "Bold", kApp, 0, 0));
    EXPECT_TRUE(wait_until([] { return element_has_state("toggle button", "Bold", ATSPI_STATE_CHECKED); }, 5s))
        << diagnostics();
}

}  // namespace
}  // namespace pv::test
