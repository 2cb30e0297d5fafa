/*
 * Starts the spreadsheet on a ReplayDesktop with a profile written beforehand, finds its window by
 * title and moves it into place, and finds single elements on the AT-SPI bus for the tests.
 * OfficeEnvironment::SetUp builds the desktop first and then the suite, keeps the first problem it
 * meets, and sets running_ only when both came up. TearDown clears running_ before it destroys the
 * suite and then the desktop. find_element holds the AT-SPI lock for its whole walk, which
 * find_below makes depth first from the desktop root, reading any node with more than 200 children
 * as a table. element_has_state reduces its answer to a single flag.
 */
#include "office_suite.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "common/files.hpp"
#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace pv::test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace li = platform::linux_impl;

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

// Gives the first element in depth-first order whose role name and name equal the ones given and
// whose rectangle is placed on screen, with whether its state set holds `state`.
std::optional<FoundElement> find_below(AtspiAccessible* node, const char* role, std::string_view name,
                                       AtspiStateType state, int depth) {
    GError* error = nullptr;
    gchar* node_role = atspi_accessible_get_role_name(node, &error);
    g_clear_error(&error);
    gchar* node_name = atspi_accessible_get_name(node, &error);
    g_clear_error(&error);
    // A node without a role name or a name never matches.
    bool match = node_role && node_name && std::string_view(node_role) == role && name == node_name;
    g_free(node_role);
    g_free(node_name);
    if (match) {
        FoundElement out;
        bool placed = false;
        if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
                // A closed menu parks its items far off or gives them no size.
                placed = r->width > 0 && r->height > 0 && r->x > INT32_MIN / 2 && r->y > INT32_MIN / 2;
                // Inclusive corners: x 10 with width 5 gives columns 10 to 14.
                out.rect = {r->x, r->y, r->x + r->width - 1, r->y + r->height - 1};
                g_free(r);
            }
            g_clear_error(&error);
            g_object_unref(component);
        }
        // A match that is not placed is skipped, and the search goes on into its children.
        if (placed) {
            AtspiStateSet* states = atspi_accessible_get_state_set(node);
            // A missing state set counts as the state being absent.
            out.has_state = states && atspi_state_set_contains(states, state);
            if (states) g_object_unref(states);
            return out;
        }
    }
    // Nodes deeper than 16 are still compared, but their children are not searched.
    if (depth > 16) return std::nullopt;
    gint count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    // Over 200 children are read as a table (a sheet reports 2^31 - 1), and only cells in rows and
    // columns 0 to 7 are tried. A node without a table interface ends the search below it.
    if (count > 200) {
        // A table: its cell of that name, by row and column.
        AtspiTable* table = atspi_accessible_get_table_iface(node);
        if (!table) return std::nullopt;
        std::optional<FoundElement> out;
        for (gint row = 0; row < 8 && !out; ++row)
            for (gint column = 0; column < 8 && !out; ++column) {
                // AccessiblePtr releases each cell reference once its search is done.
                li::AccessiblePtr cell(atspi_table_get_accessible_at(table, row, column, &error));
                g_clear_error(&error);
                if (cell) out = find_below(cell.get(), role, name, state, depth + 1);
            }
        g_object_unref(table);
        return out;
    }
    for (gint i = 0; i < count; ++i) {
        li::AccessiblePtr child(atspi_accessible_get_child_at_index(node, i, &error));
        g_clear_error(&error);
        if (!child) continue;
        // The first child that yields a match wins, and later siblings are not visited.
        if (auto out = find_below(child.get(), role, name, state, depth + 1)) return out;
    }
    return std::nullopt;
}

}  // namespace

// problem_ is cleared only after the window has been placed; the early returns leave it as it was
// or set it.
OfficeSuite::OfficeSuite(const ReplayDesktop& desktop, int x, int y, int width, int height) {
    fs::path profile = desktop.folder() / "office-profile";
    fs::create_directories(profile / "user");
    if (!write_file_atomic(profile / "user" / "registrymodifications.xcu", kProfileSettings)) {
        problem_ = "the suite's profile could not be written";
        return;
    }
    auto env = desktop.env();
    // Runs the suite on its GTK3 backend, so its window and accessibility go through GTK.
    env["SAL_USE_VCLPLUGIN"] = "gtk3";
    const auto start = std::chrono::steady_clock::now();
    suite_ = std::make_unique<BackgroundChild>(
        std::vector<std::string>{"soffice", "--calc", "--norestore", "--nologo", "--nodefault",
                                 "-env:UserInstallation=file://" + profile.string(), "private:factory/scalc"},
        env, desktop.folder() / "office.log");
    // A first start with a fresh profile takes a while (most of it setting up the profile).
    auto title = wait_for_window_title(std::string(" - ") + kOfficeApp, 90s);
    // The window never showed its title, so suite_ is kept but nothing is placed.
    if (!title) return;
    std::printf(
        "the spreadsheet's window came up after %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    li::X11WindowList windows;
    // Exact title match; with several such windows, the last one listed is used.
    for (const auto& w : windows.windows())
        if (w.title == *title) window_ = w.id;
    // window_ still 0 means no listed window carried the title.
    if (!window_ || !place_window(desktop.display(), window_, x, y, width, height)) {
        problem_ = "the spreadsheet's window could not be placed";
        return;
    }
    windows.activate(window_);
    title_ = *title;
    problem_.clear();
}

// Each step stops at the first problem, so problem_ names the earliest failure.
void OfficeEnvironment::SetUp() {
    office_.desktop = std::make_unique<ReplayDesktop>();
    if (!office_.desktop->problem().empty()) {
        problem_ = office_.desktop->problem();
        return;
    }
    office_.suite = std::make_unique<OfficeSuite>(*office_.desktop, kOfficeX, kOfficeY, kOfficeWidth, kOfficeHeight);
    if (!office_.suite->problem().empty()) {
        problem_ = office_.suite->problem();
        return;
    }
    // running_ is set only here, so a null running() tells a test the rig is not up.
    running_ = &office_;
}

// running_ is cleared first, then the suite is destroyed before the desktop it runs on.
void OfficeEnvironment::TearDown() {
    running_ = nullptr;
    office_.suite.reset();
    office_.desktop.reset();
}

std::optional<FoundElement> find_element(const char* role, std::string_view name, AtspiStateType state) {
    // The lock is held through connecting and the whole walk, and each AT-SPI call is capped at
    // 2000 ms.
    std::lock_guard<std::mutex> g(li::atspi_lock());
    if (!li::connect_atspi_once()) return std::nullopt;
    li::set_atspi_call_timeout(2000ms);
    // Pending bus messages are handled before the tree is read.
    li::handle_atspi_messages();
    li::AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    return find_below(desktop.get(), role, name, state, 0);
}

// False both when no placed element matches and when the one found lacks the state.
bool element_has_state(const char* role, std::string_view name, AtspiStateType state) {
    auto found = find_element(role, name, state);
    return found && found->has_state;
}

}  // namespace pv::test
