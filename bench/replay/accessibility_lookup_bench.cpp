// Accessibility lookups as the replay makes them (the window by name, its named elements, the
// label among them) beside the plainest AT-SPI walk of the same tree that gives the same
// answer, in one process on a desktop of its own, the two interleaved run by run:
//
//   build/bench/replay/accessibility_lookup_bench [runs [only]]
//
// With `only`, just the trees whose description contains it (e.g. "20,000").
// Trees: the small GTK test window, the same window with a 3,000-row and a 20,000-row tree
// view, a WebKitGTK page and a Chromium page. It starts its own Xvfb, openbox and dbus-daemon.
#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/text.hpp"
#include "platform/linux/accessibility_atspi.hpp"
#include "platform/linux/assistive_announcement.hpp"
#include "replay_desktop.hpp"

namespace {

using pv::platform::NamedElement;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool has_label(const std::vector<NamedElement>& list, const std::string& label) {
    for (const auto& e : list) {
        std::string name = pv::to_lower(e.name);
        if (pv::contains(name, label) || pv::contains(label, name)) return true;
    }
    return false;
}

// The plain walk: every element counts, depth is the tree's own.
AtspiAccessible* plain_search(AtspiAccessible* node, const std::string& window, int depth) {
    gchar* name = atspi_accessible_get_name(node, nullptr);
    bool match = name && pv::contains(pv::to_lower(name), window);
    g_free(name);
    if (match) return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth >= 7) return nullptr;
    int n = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        AtspiAccessible* found = plain_search(child, window, depth + 1);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

void plain_collect(AtspiAccessible* node, int depth, std::vector<NamedElement>& out) {
    if (depth > 8) return;
    gchar* name = atspi_accessible_get_name(node, nullptr);
    if (name && *name) {
        if (AtspiComponent* c = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                out.push_back(NamedElement{name, {r->x, r->y, r->x + r->width - 1, r->y + r->height - 1}});
                g_free(r);
            }
            g_object_unref(c);
        }
    }
    g_free(name);
    int n = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        plain_collect(child, depth + 1, out);
        g_object_unref(child);
    }
}

std::vector<NamedElement> plain_lookup(const std::string& window) {
    std::vector<NamedElement> out;
    AtspiAccessible* root = atspi_get_desktop(0);
    if (AtspiAccessible* found = plain_search(root, window, 1)) {
        plain_collect(found, 0, out);
        g_object_unref(found);
    }
    g_object_unref(root);
    return out;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> lookup, plain;
    bool all_found = true;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The application behind the window answers promptly again: after a plain walk has made a big
// table's every cell, a GTK application stays busy for a while, which the next lookup would
// otherwise pay for. Three extents reads under 10 ms in a row, for at most 60 s.
void wait_until_idle(const std::string& window) {
    atspi_set_timeout(25000, 25000);
    AtspiAccessible* root = atspi_get_desktop(0);
    AtspiAccessible* found = plain_search(root, window, 1);
    g_object_unref(root);
    if (!found) return;
    AtspiComponent* c = atspi_accessible_get_component_iface(found);
    int quick = 0;
    auto end = Clock::now() + 60s;
    while (c && quick < 3 && Clock::now() < end) {
        auto start = Clock::now();
        if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) g_free(r);
        quick = ms_since(start) < 10 ? quick + 1 : 0;
    }
    if (c) g_object_unref(c);
    g_object_unref(found);
}

// Both lookups of one tree, run after run, alternating which goes first, each on an idle
// application.
Figures measure(pv::platform::linux_impl::AtspiAccessibility& tree, const std::string& window,
                const std::string& label, int runs) {
    Figures f;
    auto ours = [&] {
        wait_until_idle(window);
        auto start = Clock::now();
        auto list = tree.find_named_elements(window, 7, 8, std::chrono::milliseconds(2000));
        f.lookup.push_back(ms_since(start));
        f.all_found &= list && has_label(*list, label);
    };
    auto plain = [&] {
        wait_until_idle(window);  // also puts back libatspi's own time-out
        auto start = Clock::now();
        auto list = plain_lookup(window);
        f.plain.push_back(ms_since(start));
        f.all_found &= has_label(list, label);
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            ours();
            plain();
        } else {
            plain();
            ours();
        }
    }
    return f;
}

void report(const char* what, const Figures& f) {
    double ours = median(f.lookup), plain = median(f.plain);
    std::printf("| %s | %.1f ms (max %.1f) | %.1f ms (max %.1f) | %.3f× | %s |\n", what, ours,
                *std::max_element(f.lookup.begin(), f.lookup.end()), plain,
                *std::max_element(f.plain.begin(), f.plain.end()), plain > 0 ? ours / plain : 0,
                f.all_found ? "found" : "NOT FOUND");
    std::fflush(stdout);
}

// Waits until the lookup sees the label (the application has registered and built its tree).
bool seen(pv::platform::linux_impl::AtspiAccessibility& tree, const std::string& window, const std::string& label,
          std::chrono::milliseconds limit = 30s) {
    return pv::test::wait_until(
        [&] {
            auto list = tree.find_named_elements(window, 7, 8, std::chrono::milliseconds(2000));
            return list && has_label(*list, label);
        },
        limit);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&](const std::string& what) { return pv::contains(what, only); };
    pv::test::ReplayDesktop desktop;
    if (!desktop.problem().empty()) {
        std::fprintf(stderr, "accessibility_lookup_bench: %s\n", desktop.problem().c_str());
        return 1;
    }
    pv::platform::linux_impl::AtspiAccessibility tree;
    std::printf("| tree | lookup, median | plain walk, median | ratio | label |\n|---|---|---|---|---|\n");
    int failures = 0;
    auto gtk = [&](const char* what, const std::string& title, std::vector<std::string> options, int n) {
        if (!wanted(what)) return;
        pv::test::TestApp app(desktop, title, options);
        const std::string window = pv::to_lower(title);
        // Measured once the toolkit has laid out its rows, as a user would see the window.
        if (!app.wait_ready() || !app.wait_for_line("settled", 60s) || !seen(tree, window, "save report")) {
            std::fprintf(stderr, "accessibility_lookup_bench: %s never appeared\n", what);
            ++failures;
            return;
        }
        report(what, measure(tree, window, "save report", n));
    };
    gtk("GTK window, 200-row list", "Small - Replay Test App", {}, runs);
    gtk("GTK window, 3,000-row tree view", "Tree 3000 - Replay Test App", {"--tree", "3000"}, std::min(runs, 3));
    gtk("GTK window, 20,000-row tree view", "Tree 20000 - Replay Test App", {"--tree", "20000"}, std::min(runs, 2));
    if (wanted("WebKitGTK page")) {
        pv::test::WebApp web(desktop, "Orders - Web App",
                             "<!doctype html><title>Orders</title><h1>Orders</h1><p>Open orders</p>"
                             "<button>Approve order</button>");
        if (web.wait_for_line("loaded", 30s) && seen(tree, "orders - web app", "approve order"))
            report("WebKitGTK page", measure(tree, "orders - web app", "approve order", runs));
        else {
            std::fprintf(stderr, "accessibility_lookup_bench: the WebKitGTK page never appeared\n");
            ++failures;
        }
    }
    if (wanted("Chromium page")) {
        // Started the way the README says: while the desktop's accessibility is on.
        auto status = pv::platform::linux_impl::session_accessibility_status();
        status->set("IsEnabled", true);
        pv::test::BrowserWindow browser(desktop, pv::test::Browser::Chromium,
                                         "<!doctype html><title>Invoices</title><h1>Invoices</h1>"
                                         "<button>Send invoice</button>");
        auto title = pv::test::wait_for_window_title("Invoices", 30s);
        if (title && seen(tree, pv::to_lower(*title), "send invoice"))
            report("Chromium page", measure(tree, pv::to_lower(*title), "send invoice", runs));
        else {
            std::fprintf(stderr, "accessibility_lookup_bench: the Chromium page never appeared\n");
            ++failures;
        }
        status->set("IsEnabled", false);
    }
    return failures == 0 ? 0 : 1;
}
