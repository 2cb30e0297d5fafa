/*
 * Tests how a replay finds and clicks a named target. Rig supplies fake ports that record their
 * calls in a trace, and a fake clock that moves with each sleep and with whatever a fake search or
 * hit test adds to it. list_named_elements polls the accessibility tree by lowercased window name
 * within a patience of 2000 ms, sleeping 95 ms between searches. find_element_point matches a
 * label against element names, and click_element and click_step_fallback move and press the mouse
 * at the found centre or at the recorded point. The checks namespace covers hit tests that move a
 * click to where the target is actually drawn.
 */
#include "replay/target_finding.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "fakes.hpp"

namespace pv::test {
namespace {

using replay::centre_of;
using replay::coordinate_text;
using replay::kLookupPatienceMs;
using replay::kLookupPollMs;
using replay::Point;

using V = std::vector<std::string>;

// Builds a named element from its rectangle's left, top, right and bottom, in that order.
platform::NamedElement element(std::string name, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return {std::move(name), {l, t, r, b}};
}

TEST(CentreOf, RightAndBottomCountInclusive) {
    EXPECT_EQ(centre_of({0, 0, 100, 100}), (Point{50, 50}));
    // Inclusive edges: {10, 10, 30, 20} spans 21 by 11 pixels, and its centre is (20, 15).
    EXPECT_EQ(centre_of({10, 10, 30, 20}), (Point{20, 15}));
    EXPECT_EQ(centre_of({-21, -11, -1, -1}), (Point{-11, -6}));  // truncation towards zero
    // The full int32 range must give 0 without overflowing, and a one-pixel rectangle at INT32_MAX
    // must stay at INT32_MAX, so the sum of the two edges is never formed in 32 bits.
    EXPECT_EQ(centre_of({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), (Point{0, 0}));
    EXPECT_EQ(centre_of({INT32_MAX, 0, INT32_MAX, 0}), (Point{INT32_MAX, 0}));
}

TEST(ListNamedElements, SearchesInLowercaseWithTheDepthLimitsAndGivesCentres) {
    Rig rig;
    // The fake tree is keyed by the lowercased title, so the mixed-case title below only matches
    // once it is lowered.
    rig.tree->holds("untitled - notepad", {element("Untitled - Notepad", 0, 0, 100, 100), element("Save", 10, 10, 30, 20)});
    auto list = list_named_elements(rig.ports, "Untitled - NOTEPAD");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "Untitled - Notepad");
    EXPECT_EQ(list[1].text, "Save");
    EXPECT_EQ(list[1].x, 20);
    EXPECT_EQ(list[1].y, 15);
    // One search is enough, and the trace shows the lowered title and the two depth limits the
    // search passes.
    EXPECT_EQ(rig.trace.entries(), V({"a11y untitled - notepad 7 8"}));
}

TEST(ListNamedElements, SearchesTwentyOneTimesWithinTwoSecondsThenGivesNothing) {
    Rig rig;
    EXPECT_TRUE(list_named_elements(rig.ports, "Calculator").empty());
    // 21 searches with 20 sleeps of 95 ms between them end at 20 * 95 = 1900 ms, and no sleep
    // follows the last search.
    EXPECT_EQ(rig.trace.count("a11y calculator 7 8"), 21u);
    EXPECT_EQ(rig.trace.count("sleep 95"), 20u);
    EXPECT_EQ(rig.clock->now_ms(), 1900u);
    EXPECT_EQ(rig.trace.entries().back(), "a11y calculator 7 8");
    // The first search may use the whole 2000 ms; the last starts at 1900 and gets the remaining
    // 100.
    EXPECT_EQ(rig.tree->budgets.front(), std::chrono::milliseconds(2000));
    // The last search keeps a share of the patience of its own.
    EXPECT_EQ(rig.tree->budgets.back(), std::chrono::milliseconds(100));
}

TEST(ListNamedElements, TheLastSearchCanStillFind) {
    struct Case {
        const char* what;
        std::chrono::milliseconds cost;  // of each search
        int found_at;                    // the first call that would find the window
        bool found;
    };
    // With 90 ms searches, each round costs 90 + 95 = 185 ms: call 10 starts at 1850 and ends at
    // 1940, and another sleep would pass 2000, so call 11 never happens.
    for (const Case& c : {Case{"the 21st of instant searches", std::chrono::milliseconds(0), 20, true},
                          Case{"the last of searches of 90 ms", std::chrono::milliseconds(90), 10, true},
                          Case{"none left after the last", std::chrono::milliseconds(90), 11, false}}) {
        Rig rig;
        rig.tree->cost = c.cost;
        rig.tree->answer = [&](const std::string&, int call) -> std::optional<std::vector<platform::NamedElement>> {
            if (call < c.found_at) return std::nullopt;
            return std::vector<platform::NamedElement>{element("Calculator", 0, 0, 10, 10)};
        };
        EXPECT_EQ(list_named_elements(rig.ports, "Calculator").size(), c.found ? 1u : 0u) << c.what;
        // The clock never runs past the patience, so no sleep is taken that would overrun it.
        EXPECT_LE(rig.clock->now_ms(), kLookupPatienceMs) << c.what;
    }
}

TEST(ListNamedElements, StopsPollingOnceFoundEvenWhenTheListIsEmpty) {
    Rig rig;
    // From call 3 on, the window is present but has no named elements, which still counts as
    // found.
    rig.tree->answer = [](const std::string&, int call) -> std::optional<std::vector<platform::NamedElement>> {
        if (call < 3) return std::nullopt;
        return std::vector<platform::NamedElement>{};
    };
    EXPECT_TRUE(list_named_elements(rig.ports, "x").empty());
    // Calls 0 to 3 make four searches with three sleeps between them.
    EXPECT_EQ(rig.trace.count("a11y x 7 8"), 4u);
    EXPECT_EQ(rig.clock->now_ms(), 3 * kLookupPollMs);
}

TEST(ListNamedElements, ASlowSearchUsesUpThePatience) {
    Rig rig;
    // Each search costs 700 ms: searches begin at 0, 795 and 1590; the third would end at 2290.
    rig.tree->answer = [&](const std::string&, int) -> std::optional<std::vector<platform::NamedElement>> {
        rig.clock->now_ += 700;
        return std::nullopt;
    };
    EXPECT_TRUE(list_named_elements(rig.ports, "x").empty());
    EXPECT_EQ(rig.trace.count("a11y x 7 8"), 3u);
    // Each search may spend only what is left of the patience: the third ends it at 2000.
    using std::chrono::milliseconds;
    // Each budget is 2000 minus the start time: 2000 - 795 = 1205 and 2000 - 1590 = 410.
    EXPECT_EQ(rig.tree->budgets, (std::vector<milliseconds>{milliseconds(2000), milliseconds(1205), milliseconds(410)}));
}

TEST(ListNamedElements, NoSearchStartsOnceThePatienceIsSpent) {
    Rig rig;
    // A search that uses its whole budget leaves nothing for another.
    rig.tree->answer = [&](const std::string&, int) -> std::optional<std::vector<platform::NamedElement>> {
        // Advances the clock by exactly the budget this search was given.
        rig.clock->now_ += rig.tree->budgets.back().count();
        return std::nullopt;
    };
    EXPECT_TRUE(list_named_elements(rig.ports, "x").empty());
    EXPECT_EQ(rig.trace.count("a11y x 7 8"), 1u);
    // The clock stops at 2000, so there is neither a sleep nor a second search.
    EXPECT_EQ(rig.clock->now_ms(), 2000u);
}

// One case: the element names in list order, the label to look for, and the expected centre, or
// none.
struct MatchCase {
    std::vector<std::string> names;
    std::string label;
    std::optional<Point> point;
};

class FindElementPoint : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindElementPoint, EitherSideContainsTheOtherInLowercase) {
    Rig rig;
    std::vector<platform::NamedElement> elements;
    std::int32_t x = 0;
    for (auto& n : GetParam().names) {
        // The element at index i spans x from 100 i to 100 i + 10, so its centre is (100 i + 5,
        // 5); the second element lands at (105, 5).
        elements.push_back(element(n, x, 0, x + 10, 10));
        x += 100;
    }
    // Keyed by the lowercased application name that find_element_point is given below.
    rig.tree->holds("notepad", elements);
    EXPECT_EQ(find_element_point(rig.ports, GetParam().label, "Notepad"), GetParam().point);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindElementPoint,
    ::testing::Values(MatchCase{{"Window", "OK"}, "ok", Point{105, 5}},
                      MatchCase{{"Save As"}, "Save", Point{5, 5}},
                      MatchCase{{"S"}, "Save", Point{5, 5}},          // the label contains the name
                      MatchCase{{"Save", "Save As"}, "save", Point{5, 5}},  // the earlier wins
                      MatchCase{{"ÉDITION"}, "édition", Point{5, 5}},    // Unicode lowercase
                      MatchCase{{"Open", "File"}, "Save", std::nullopt}));

TEST(FindElementPoint, AnApplicationWithoutAWindowOfItsNameFindsNothing) {
    Rig rig;
    // Only a Notepad window exists, so the Calculator lookup polls until the patience runs out.
    rig.tree->holds("untitled - notepad", {element("Save", 0, 0, 10, 10)});
    EXPECT_EQ(find_element_point(rig.ports, "Save", "Calculator"), std::nullopt);
    // The last search began at 1900, with the rest of the patience for it.
    EXPECT_EQ(rig.clock->now_ms(), 1900u);
}

TEST(CoordinateText, ShortestRoundTripWithoutAPointWhenWhole) {
    EXPECT_EQ(coordinate_text(512), "512");
    EXPECT_EQ(coordinate_text(512.5), "512.5");
    EXPECT_EQ(coordinate_text(0), "0");
    EXPECT_EQ(coordinate_text(0.1), "0.1");
    // Large whole values are written out in full, with no exponent.
    EXPECT_EQ(coordinate_text(1e21), "1000000000000000000000");
}

TEST(ClickElement, AFoundLabelIsClickedAtItsCentre) {
    Rig rig;
    rig.tree->holds("notepad", {element("Untitled - Notepad", 0, 0, 100, 100), element("Save", 10, 10, 30, 20)});
    EXPECT_TRUE(click_element(rig.ports, "save", "Notepad", 300, 200));
    EXPECT_EQ(rig.trace.entries(),
              V({"a11y notepad 7 8", "diag Accessibility found 'save' at (20, 15)", "move 20,15", "sleep 100", "down L",
                 "sleep 50", "up L"}));
}

TEST(ClickElement, AMissedLabelClicksTheRecordedPoint) {
    Rig rig;
    EXPECT_TRUE(click_element(rig.ports, "Save", "Notepad", 300, 200.5));
    auto t = rig.trace.entries();
    // Only the last six entries are compared, because the lookups that ran out of patience come
    // before them.
    std::vector<std::string> tail(t.end() - 6, t.end());
    EXPECT_EQ(tail, V({"diag Accessibility missed 'Save', using saved coordinates (300, 200.5)", "move 300,200.5",
                       "sleep 100", "down L", "sleep 50", "up L"}));
}

TEST(ClickElement, NothingFoundAtTheOriginFailsWithoutInjecting) {
    Rig rig;
    // A recorded point at the origin counts as no point, so the call returns false without moving
    // the pointer.
    EXPECT_FALSE(click_element(rig.ports, "Save", "Notepad", 0, 0));
    EXPECT_EQ(rig.trace.entries().back(), "diag Accessibility missed 'Save', using saved coordinates (0, 0)");
    EXPECT_TRUE(rig.trace.with_prefix("move").empty());
}

struct FailCase {
    std::string failing;
    std::vector<std::string> injected;
};

class ClickElementFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ClickElementFailure, EndsAtTheEventThatCannotBeInjected) {
    Rig rig;
    rig.input->failing = {GetParam().failing};
    // Injection stops at the first event that fails, and the trace marks that event with (failed).
    EXPECT_FALSE(click_element(rig.ports, "Save", "Notepad", 5, 6));
    std::vector<std::string> injected;
    for (auto& e : rig.trace.entries())
        if (e.rfind("move", 0) == 0 || e.rfind("down", 0) == 0 || e.rfind("up", 0) == 0) injected.push_back(e);
    EXPECT_EQ(injected, GetParam().injected);
}

INSTANTIATE_TEST_SUITE_P(Events, ClickElementFailure,
                         ::testing::Values(FailCase{"move 5,6", {"move 5,6 (failed)"}},
                                           FailCase{"down L", {"move 5,6", "down L (failed)"}},
                                           FailCase{"up L", {"move 5,6", "down L", "up L (failed)"}}));

// Builds a click step recorded in a Notepad window, with optional labels and an optional point.
learning::BehaviorStep click_step(std::uint32_t clicks, std::vector<std::string> labels, std::optional<double> x,
                                  std::optional<double> y) {
    learning::BehaviorStep s;
    s.window_title = "Untitled - Notepad";
    s.action_type = "click";
    s.click_count = clicks;
    s.click_labels = std::move(labels);
    s.click_x = x;
    s.click_y = y;
    return s;
}

TEST(ClickStepFallback, ClicksOnceOrTwiceAtMost) {
    // Click counts are clamped to one or two: 0 and 1 click once, while 2 and 7 click twice. The
    // second click waits 100 ms and does not move again, and the fallback waits 150 ms before its
    // first press.
    for (auto [clicks, expected] : std::vector<std::pair<std::uint32_t, std::size_t>>{{0, 1}, {1, 1}, {2, 2}, {7, 2}}) {
        Rig rig;
        EXPECT_TRUE(click_step_fallback(rig.ports, click_step(clicks, {}, 40, 50)));
        V one = {"move 40,50", "sleep 150", "down L", "sleep 50", "up L"};
        V two = {"move 40,50", "sleep 150", "down L", "sleep 50", "up L", "sleep 100", "down L", "sleep 50", "up L"};
        EXPECT_EQ(rig.trace.entries(), expected == 1 ? one : two) << clicks;
    }
}

TEST(ClickStepFallback, LooksUpTheFirstLabelInTheStepsApplication) {
    Rig rig;
    rig.tree->holds("notepad", {element("Open", 0, 0, 10, 10), element("Save", 10, 10, 30, 20)});
    EXPECT_TRUE(click_step_fallback(rig.ports, click_step(1, {"Save", "Open"}, 300, 200)));
    // Only the first label, Save, is looked up, even though Open also exists; the lookup is keyed
    // by notepad, which comes from the step's window title.
    EXPECT_EQ(rig.trace.entries(),
              V({"a11y notepad 7 8", "diag Accessibility found 'Save' at (20, 15)", "move 20,15", "sleep 150", "down L",
                 "sleep 50", "up L"}));
}

TEST(ClickStepFallback, WithoutLabelsOrPointItSucceedsSilently) {
    Rig rig;
    // With neither labels nor a point there is nothing to do, so the step succeeds without a
    // single trace entry.
    EXPECT_TRUE(click_step_fallback(rig.ports, click_step(1, {}, std::nullopt, std::nullopt)));
    EXPECT_TRUE(rig.trace.entries().empty());
}

TEST(ClickStepFallback, AFailedPressSendsNoRelease) {
    Rig rig;
    rig.input->failing = {"down L"};
    EXPECT_FALSE(click_step_fallback(rig.ports, click_step(2, {}, 40, 50)));
    // Once the press fails, no release and no second click follow.
    EXPECT_EQ(rig.trace.entries(), V({"move 40,50", "sleep 150", "down L (failed)"}));
}


namespace checks {

// A window whose elements are drawn (dx, dy) away from the rectangles they report: a hit test
// at a point reaches the window and the last listed element whose rectangle holds the point
// moved back by that much.
struct Scene {
    std::vector<platform::NamedElement> elements;
    std::int32_t dx = 0, dy = 0;

    // The hit path always starts with the 1280 by 800 window, then adds the last listed element
    // that contains the point after moving it back by (dx, dy); later elements therefore lie on
    // top.
    std::optional<platform::PointHit> operator()(std::int32_t x, std::int32_t y) const {
        platform::PointHit hit;
        hit.path.push_back(element("Sheet - Office", 0, 0, 1279, 799));
        hit.drawn_dx = dx;
        hit.drawn_dy = dy;
        const platform::NamedElement* at = nullptr;
        for (const auto& e : elements)
            if (x - dx >= e.rect.left && x - dx <= e.rect.right && y - dy >= e.rect.top && y - dy <= e.rect.bottom)
                at = &e;
        if (at) hit.path.push_back(*at);
        return hit;
    }
};

// Three stacked cells, each 17 rows tall, directly under one another.
const platform::NamedElement kB1 = element("B1", 123, 157, 204, 173);
const platform::NamedElement kB2 = element("B2", 123, 174, 204, 190);
const platform::NamedElement kB3 = element("B3", 123, 191, 204, 207);

V moves(Rig& rig) { return rig.trace.with_prefix("move"); }

TEST(CheckedClickPoint, ACellDrawnBelowWhereItSaysIsClickedWhereItIsDrawn) {
    Rig rig;
    rig.tree->holds("office", {element("Sheet - Office", 0, 0, 1279, 799), kB1, kB2, kB3});
    rig.tree->drawn = Scene{{kB1, kB2, kB3}, 0, 25};
    EXPECT_TRUE(click_element(rig.ports, "B2", "Office", 0, 0));
    // At the reported centre B1 is drawn; 25 px lower, B2.
    EXPECT_EQ(rig.tree->tested, (std::vector<Point>{{164, 182}, {164, 207}}));
    EXPECT_EQ(moves(rig), V({"move 164,207"}));
    EXPECT_EQ(rig.trace.with_prefix("diag"),
              V({"diag Accessibility found 'B2' at (164, 182)",
                 "diag A click at (164, 182) would miss 'B2': clicking it at (164, 207)"}));
}

TEST(CheckedClickPoint, AHitOnTheTargetOrInsideItKeepsTheCentre) {
    const auto inner = element("Bold icon", 10, 10, 20, 20);
    for (bool inside : {false, true}) {
        Rig rig;
        const auto button = element("Bold", 0, 0, 30, 30);
        rig.tree->holds("office", {button});
        // Reports the window and the button, and in the second pass also an element inside the
        // button, at every point.
        rig.tree->drawn = [&](std::int32_t, std::int32_t) {
            platform::PointHit hit;
            hit.path = {element("Office", 0, 0, 99, 99), button};
            if (inside) hit.path.push_back(inner);
            return std::optional(hit);
        };
        EXPECT_TRUE(click_element(rig.ports, "Bold", "Office", 0, 0));
        // The first hit test already reaches the button, so no other point is tried; the centre of
        // 0 to 30 is 15.
        EXPECT_EQ(rig.tree->tested.size(), 1u);
        EXPECT_EQ(moves(rig), V({"move 15,15"}));
        EXPECT_EQ(rig.trace.with_prefix("diag").size(), 1u) << "only the found line";
    }
}

TEST(CheckedClickPoint, ATargetHalfCoveredIsClickedWhereItShows) {
    Rig rig;
    const auto button = element("Save", 100, 100, 139, 139);
    // A tooltip lies over the upper half of the button (it comes later, so it is on top).
    const auto tip = element("Save the file", 90, 80, 200, 121);
    rig.tree->holds("office", {button});
    rig.tree->drawn = Scene{{button, tip}};
    EXPECT_TRUE(click_element(rig.ports, "Save", "Office", 0, 0));
    // The centre (120, 120) and the upper quarter are covered; the lower quarter is not.
    EXPECT_EQ(rig.tree->tested, (std::vector<Point>{{120, 120}, {119, 109}, {119, 129}}));
    // The tip ends at row 121, so row 129 is the first tested point clear of it.
    EXPECT_EQ(moves(rig), V({"move 119,129"}));
}

TEST(CheckedClickPoint, WhenNoPointReachesTheTargetItsCentreIsClickedAfterABoundedSearch) {
    Rig rig;
    const auto button = element("Save", 100, 100, 139, 139);
    rig.tree->holds("office", {button});
    // A cover over everything hides the button from every hit test.
    rig.tree->drawn = Scene{{button, element("Cover", 0, 0, 999, 999)}};
    EXPECT_TRUE(click_element(rig.ports, "Save", "Office", 0, 0));
    // The search is bounded: after nine misses it gives up and clicks the centre.
    EXPECT_EQ(rig.tree->tested.size(), 9u) << "the centre and eight points across the rectangle";
    EXPECT_EQ(moves(rig), V({"move 120,120"}));
    EXPECT_EQ(rig.trace.with_prefix("diag").back(),
              "diag No point of 'Save' was confirmed by a hit test: clicking its centre (120, 120)");
}

TEST(CheckedClickPoint, APointThatCannotBeTestedIsClickedAsFound) {
    Rig rig;
    rig.tree->holds("office", {element("Save", 100, 100, 139, 139)});
    // The rig gets no drawn scene, so the single hit test gives no answer and the found centre is
    // clicked unchanged.
    EXPECT_TRUE(click_element(rig.ports, "Save", "Office", 0, 0));
    EXPECT_EQ(rig.tree->tested.size(), 1u);
    EXPECT_EQ(moves(rig), V({"move 120,120"}));
    EXPECT_EQ(rig.trace.with_prefix("diag").size(), 1u);
}

TEST(CheckedClickPoint, AllHitTestsShareOneBudget) {
    Rig rig;
    const auto button = element("Save", 100, 100, 139, 139);
    rig.tree->holds("office", {button});
    Scene covered{{button, element("Cover", 0, 0, 999, 999)}};
    // Each hit test costs 400 ms: the third one gets what is left, and none follows it.
    rig.tree->drawn = [&](std::int32_t x, std::int32_t y) {
        rig.clock->now_ += 400;
        return covered(x, y);
    };
    EXPECT_TRUE(click_element(rig.ports, "Save", "Office", 0, 0));
    using std::chrono::milliseconds;
    EXPECT_EQ(rig.tree->hit_budgets, (std::vector<milliseconds>{milliseconds(1000), milliseconds(600), milliseconds(200)}));
    // Even when the hit-test budget runs out, the centre is still clicked.
    EXPECT_EQ(moves(rig), V({"move 120,120"}));
}

TEST(CheckedClickPoint, TheStepFallbackClicksTheCheckedPointToo) {
    Rig rig;
    rig.tree->holds("notepad", {element("Untitled - Notepad", 0, 0, 1279, 799), kB1, kB2, kB3});
    rig.tree->drawn = Scene{{kB1, kB2, kB3}, 0, 25};
    // The fallback checks the found label's point too, so B2 is clicked where it is drawn, not at
    // the recorded (300, 200).
    EXPECT_TRUE(click_step_fallback(rig.ports, click_step(2, {"B2"}, 300, 200)));
    EXPECT_EQ(moves(rig), V({"move 164,207"}));
}

}  // namespace checks
}  // namespace
}  // namespace pv::test
