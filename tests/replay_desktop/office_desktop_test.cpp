// The office suite's spreadsheet on a desktop of its own, its window moved off its start place:
// the sheet's cells in sight are listed row by row (its table has 2^31 - 1 children), and
// clicks by label land where the suite draws its cells and buttons, about a menu bar's height
// below where it reports them.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/text.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/accessibility_atspi.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "office_suite.hpp"
#include "replay/target_finding.hpp"
#include "replay_desktop.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
namespace li = platform::linux_impl;
using platform::NamedElement;

constexpr const char* kApp = kOfficeApp;

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);

const NamedElement* named(const std::vector<NamedElement>& list, std::string_view name) {
    for (const auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

class DiagLines final : public replay::DiagnosticSink {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        PV_REQUIRE_RIG(OfficeEnvironment::running(), OfficeEnvironment::problem());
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
    EXPECT_EQ(hit->path.front().name, OfficeEnvironment::running()->suite->title());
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
