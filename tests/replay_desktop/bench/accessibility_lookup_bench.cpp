// One accessibility lookup of the test application's button label, as the replay makes it
// (search for the window by name, collect its named elements, pick the label), beside the
// plainest AT-SPI walk of the same tree that gives the same answer. Both run in one process on
// a desktop of their own:
//
//   build/tests/replay_desktop/accessibility_lookup_bench
//
// It needs a DISPLAY to be set (any; it starts its own Xvfb), Xvfb, openbox and dbus-daemon.
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/text.hpp"
#include "platform/linux/accessibility_atspi.hpp"
#include "replay_desktop.hpp"

namespace {

using pv::platform::NamedElement;
using namespace std::chrono_literals;

const std::string kWindow = pv::to_lower(pv::test::kAppTitle);
const std::string kLabel = "save report";

// The label's point, the way the replay picks it from a list.
bool pick_label(const std::vector<NamedElement>& list) {
    for (const auto& e : list) {
        std::string name = pv::to_lower(e.name);
        if (pv::contains(name, kLabel) || pv::contains(kLabel, name)) return true;
    }
    return false;
}

// The plain walk: every element counts, depth is the tree's own.
AtspiAccessible* plain_search(AtspiAccessible* node, int depth) {
    gchar* name = atspi_accessible_get_name(node, nullptr);
    bool match = name && pv::contains(pv::to_lower(name), kWindow);
    g_free(name);
    if (match) return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth >= 7) return nullptr;
    int n = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        AtspiAccessible* found = plain_search(child, depth + 1);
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

std::vector<NamedElement> plain_lookup() {
    std::vector<NamedElement> out;
    AtspiAccessible* root = atspi_get_desktop(0);
    if (AtspiAccessible* found = plain_search(root, 1)) {
        plain_collect(found, 0, out);
        g_object_unref(found);
    }
    g_object_unref(root);
    return out;
}

pv::platform::linux_impl::AtspiAccessibility* g_tree = nullptr;

void BM_Lookup(benchmark::State& state) {
    std::size_t elements = 0;
    for (auto _ : state) {
        auto list = g_tree->find_named_elements(kWindow, 7, 8, std::chrono::milliseconds(2000));
        if (!list || !pick_label(*list)) state.SkipWithError("label not found");
        elements = list ? list->size() : 0;
    }
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_PlainWalk(benchmark::State& state) {
    std::size_t elements = 0;
    for (auto _ : state) {
        auto list = plain_lookup();
        if (!pick_label(list)) state.SkipWithError("label not found");
        elements = list.size();
    }
    state.counters["elements"] = static_cast<double>(elements);
}

// Alternating the two spreads the machine's load over both.
BENCHMARK(BM_Lookup)->Iterations(1)->Repetitions(20)->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainWalk)->Iterations(1)->Repetitions(20)->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "accessibility_lookup_bench: set DISPLAY (it starts an X server of its own)\n");
        return 1;
    }
    pv::test::ReplayDesktop desktop;
    if (!desktop.problem().empty()) {
        std::fprintf(stderr, "accessibility_lookup_bench: %s\n", desktop.problem().c_str());
        return 1;
    }
    pv::test::TestApp app(desktop);
    pv::platform::linux_impl::AtspiAccessibility tree;
    g_tree = &tree;
    bool seen = app.wait_ready() && pv::test::wait_until([&] { return tree.find_named_elements(kWindow, 7, 8, std::chrono::milliseconds(2000)).has_value(); },
                                                         10s);
    if (!seen) {
        std::fprintf(stderr, "accessibility_lookup_bench: the test application never appeared\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
