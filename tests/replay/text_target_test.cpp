// Clicks by the text read in a window that exposes nothing to accessibility below its frame.
#include "replay/text_target.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "replay/target_finding.hpp"

namespace pv::test {
namespace {

using replay::Point;
using replay::text_matches;

using V = std::vector<std::string>;

// The true flag marks the element as a window frame. An element built without it, as in
// alone_but_no_window, is not taken for a window, so nothing is read.
platform::NamedElement frame(std::string title, platform::ElementRect rect) {
    return {std::move(title), rect, true};
}

// The rectangle is left, top, width, height, whereas ElementRect holds inclusive right and bottom
// edges. The click point is the centre with halves rounded down, so (420, 240, 101, 21) gives
// (420+50, 240+10) = (470, 250).
ai::RecognizedText phrase(std::string text, std::int32_t left, std::int32_t top, std::uint32_t w, std::uint32_t h) {
    ai::RecognizedText t;
    t.text = std::move(text);
    t.rect = {left, top, w, h};
    return t;
}

// A page's window moved to (400, 100) after the recording, and the words it shows.
void page_window(Rig& rig) {
    rig.windows->list = {{7, "Invoices - Chromium"}};
    // The area 400..1299 by 100..739, edges included, is a 900 by 640 window, and the OCR region
    // line in the trace repeats these four numbers exactly.
    rig.windows->areas[7] = {400, 100, 1299, 739};
    rig.ocr->phrases = {phrase("Invoices", 420, 180, 120, 30), phrase("Send invoice", 420, 240, 101, 21)};
}

// The page without its tree: the browser's frame alone on the bus.
void bare_page(Rig& rig) {
    page_window(rig);
    // The frame alone, with nothing named below it, is what makes the window bare and lets its
    // text be read.
    rig.tree->holds("chromium", {frame("Invoices - Chromium", {400, 100, 1299, 739})});
}

TEST(ClickElementByText, ABareWindowsLabelIsReadInItsAreaAndClickedAtThePhrasesCentre) {
    Rig rig;
    bare_page(rig);
    // Recorded before the window moved: (30, 150) is no longer the button.
    EXPECT_TRUE(click_element(rig.ports, "Send invoice", "Chromium", 30, 150));
    // The order is fixed: the accessibility lookup, then the window list and the area of window 7,
    // then one OCR read of that area. The press waits 100 ms after the move and is held for 50 ms.
    EXPECT_EQ(rig.trace.entries(),
              V({"a11y chromium 7 8", "windows", "area 7", "ocr region 400,100 1299,739",
                 "diag Screen text found 'Send invoice' at (470, 250)", "move 470,250", "sleep 100", "down L", "sleep 50",
                 "up L"}));
}

// A browser started without its switch does not even join the bus: after the whole patience the
// window in front is read.
TEST(ClickElementByText, AWindowMissingFromTheBusIsReadAfterThePatience) {
    Rig rig;
    page_window(rig);
    // Mail is listed before Invoices, so only the foreground title set next decides that window 7,
    // not window 3, is read.
    rig.windows->list.insert(rig.windows->list.begin(), {3, "Mail - Chromium"});
    rig.windows->areas[3] = {0, 0, 99, 99};
    rig.foreground->current = "Invoices - Chromium";
    // The recorded (30, 150) is ignored again, and the click goes to the phrase found in window 7.
    EXPECT_TRUE(click_element(rig.ports, "Send invoice", "Chromium", 30, 150));
    // The last search starts 1900 ms in (its share of the patience kept), then 100 ms before the
    // press and 50 ms held.
    EXPECT_EQ(rig.clock->now_ms(), 1900u + 100 + 50);
    // Only one OCR read happens in the whole call, so nothing is read while the lookup keeps
    // waiting.
    EXPECT_EQ(rig.trace.with_prefix("ocr"), V({"ocr region 400,100 1299,739"}));
    EXPECT_EQ(rig.trace.with_prefix("diag"), V({"diag Screen text found 'Send invoice' at (470, 250)"}));
    EXPECT_EQ(rig.trace.with_prefix("move"), V({"move 470,250"}));
}

TEST(ClickElementByText, TheFallbackStepReadsTheTextTooAndClicksTwiceForADoubleClick) {
    Rig rig;
    bare_page(rig);
    learning::BehaviorStep step;
    step.window_title = "Invoices - Chromium";
    step.action_type = "click";
    // With two clicks the trace shows 150 ms before the first press instead of 100, and 100 ms
    // between the first release and the second press.
    step.click_count = 2;
    // The lowercase label still matches the read phrase "Send invoice", and the diagnostic quotes
    // the label as the step gives it.
    step.click_labels = {"send invoice"};
    step.click_x = 30;
    step.click_y = 150;
    // The step's title "Invoices - Chromium" leads to the same lookup under "chromium" that
    // click_element makes.
    EXPECT_TRUE(click_step_fallback(rig.ports, step));
    EXPECT_EQ(rig.trace.entries(),
              V({"a11y chromium 7 8", "windows", "area 7", "ocr region 400,100 1299,739",
                 "diag Screen text found 'send invoice' at (470, 250)", "move 470,250", "sleep 150", "down L", "sleep 50", "up L", "sleep 100", "down L", "sleep 50", "up L"}));
}

// Holds one find_text_point case: the phrases OCR returns, the label sought, and the expected
// click point, or nullopt when no phrase qualifies.
struct PhraseCase {
    const char* what;
    std::vector<ai::RecognizedText> phrases;
    std::string label;
    std::optional<Point> point;
};

class FindTextPoint : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(FindTextPoint, TheFirstPhraseThatMatchesEitherWayWins) {
    Rig rig;
    rig.ocr->phrases = GetParam().phrases;
    EXPECT_EQ(find_text_point(rig.ports, GetParam().label, {0, 0, 999, 999}), GetParam().point);
}

// Worked cases: "send INVOICE" inside "Send invoice now" at (100, 50, 40, 20) gives (120, 60), and
// "ÉDITION" at (0, 0, 11, 5) gives (5, 2) because 11/2 and 5/2 round down. Where "Save as" and
// "Save" both hold "save", the first listed one wins. The naming lambda turns each what field into
// the case's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextPoint,
    ::testing::Values(
        PhraseCase{"phrase_contains_label", {phrase("Open", 0, 0, 10, 10), phrase("Send invoice now", 100, 50, 40, 20)},
                   "send INVOICE", Point{120, 60}},
        PhraseCase{"label_contains_phrase", {phrase("Send", 10, 10, 20, 10)}, "Send invoice", Point{20, 15}},
        PhraseCase{"earlier_in_reading_order_wins",
                   {phrase("Save as", 10, 10, 20, 10), phrase("Save", 100, 100, 20, 10)},
                   "save",
                   Point{20, 15}},
        PhraseCase{"unicode_lowercase", {phrase("ÉDITION", 0, 0, 11, 5)}, "édition", Point{5, 2}},
        // The empty text is in every label; nor can an empty rectangle be clicked.
        PhraseCase{"empty_text_and_empty_rectangle_skipped",
                   {phrase("", 0, 0, 10, 10), phrase("Send", 5, 5, 0, 10), phrase("Send", 50, 50, 10, 10)},
                   "Send invoice",
                   Point{55, 55}},
        PhraseCase{"stray_letter_inside_a_word_skipped",
                   {phrase("v", 319, 137, 10, 6), phrase("Send invoice", 50, 50, 10, 10)},
                   "Send invoice",
                   Point{55, 55}},
        PhraseCase{"none_matches", {phrase("Open", 0, 0, 10, 10), phrase("Invoices", 0, 20, 10, 10)}, "Send invoice",
                   std::nullopt},
        PhraseCase{"nothing_read", {}, "Send invoice", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

// Holds one bare_window_area case: answer is the accessibility lookup's elements, foreground is
// the title in front or none, and area is the rectangle expected to be read, or nullopt.
struct AreaCase {
    const char* what;
    std::vector<platform::NamedElement> answer;  // empty: nothing found
    std::optional<std::string> foreground;
    std::optional<platform::ElementRect> area;
};

class BareWindowArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(BareWindowArea, TheApplicationsWindowOfTheRightTitleIsRead) {
    Rig rig;
    // Window 2 has an empty title and no area. Windows 1 and 7 both end in " - Chromium", so the
    // foreground title or the list order picks between them.
    rig.windows->list = {{1, "Mail - Chromium"}, {2, ""}, {7, "Invoices - Chromium"}, {9, "Notes - Editor"}};
    rig.windows->areas = {{1, {0, 0, 99, 99}}, {7, {400, 100, 1299, 739}}, {9, {5, 5, 50, 50}}};
    rig.foreground->current = GetParam().foreground;
    EXPECT_EQ(bare_window_area(rig.ports, GetParam().answer, "Chromium"), GetParam().area);
}

using R = platform::ElementRect;

// A bare frame whose title is listed takes the listed area rather than its own (0, 0) rectangle,
// and an unlisted one keeps its own. With no answer, the foreground window is read if it is
// Chromium's, or else the first Chromium window listed, window 1. A frame with any child reads
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, BareWindowArea,
    ::testing::Values(
        // Some toolkits place their accessible frame at (0, 0) wherever the window is.
        AreaCase{"bare_frame_at_its_listed_place", {frame("Invoices - Chromium", {0, 0, 899, 639})}, std::nullopt,
                 R{400, 100, 1299, 739}},
        AreaCase{"bare_frame_not_listed", {frame("Drafts - Chromium", {10, 20, 109, 219})}, std::nullopt,
                 R{10, 20, 109, 219}},
        AreaCase{"nothing_found_the_one_in_front", {}, "Invoices - Chromium", R{400, 100, 1299, 739}},
        AreaCase{"nothing_found_another_in_front", {}, "Notes - Editor", R{0, 0, 99, 99}},
        AreaCase{"frame_with_content", {frame("Invoices - Chromium", {0, 0, 9, 9}), {"Reload", {1, 1, 5, 5}}},
                 "Invoices - Chromium", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(BareWindowArea, NoWindowOfTheApplicationOrNoPlaceForItReadsNothing) {
    Rig rig;
    rig.windows->list = {{9, "Notes - Editor"}, {4, "Invoices - Chromium"}};
    // Window 4 is listed but has no area, so the Chromium lookup has no place to read even though
    // a title matches.
    rig.windows->areas = {{9, {5, 5, 50, 50}}};  // 4 went away
    EXPECT_EQ(bare_window_area(rig.ports, {}, "Calculator"), std::nullopt);
    EXPECT_EQ(bare_window_area(rig.ports, {}, "Chromium"), std::nullopt);
    // A right edge before the left and a bottom before the top give no width or height, which
    // counts the same as having no area.
    rig.windows->areas[4] = {10, 10, 9, 9};  // no size
    EXPECT_EQ(bare_window_area(rig.ports, {}, "Chromium"), std::nullopt);
}

struct TextMatchCase {
    const char* phrase;
    const char* label;
    bool matches;
};

TEST(TextMatches, ThePhraseHoldsTheLabelOrTheLabelHoldsThePhraseAsWholeWords) {
    // Matching ignores case, Unicode letters included. A phrase that holds the label is a plain
    // substring match ("Invoices" holds "invoice"), but a label that holds the phrase needs whole
    // words, so "nd inv" and "v" fail. The empty phrase never matches, and neither does "-",
    // though it stands alone in "Save - Draft".
    const TextMatchCase cases[] = {
        {"Send invoice", "send INVOICE", true},
        {"Send invoice now", "Send invoice", true},
        {"Invoices", "invoice", true},  // the phrase holds the label, whatever follows
        {"Send", "Send invoice", true},
        {"invoice", "Send invoice", true},
        {"Save as…", "Save as… (Ctrl+S)", true},
        {"ÉDITION", "Menu édition", true},
        {"v", "Send invoice", false},  // a chevron read as a letter
        {"nd inv", "Send invoice", false},
        {"Invoices", "Send invoice", false},
        {"-", "Save - Draft", false},
        {"", "Send invoice", false},
        {"Cancel", "Send invoice", false},
    };
    // Both strings are streamed so that a failing row names itself in the output.
    for (const auto& c : cases) EXPECT_EQ(text_matches(c.phrase, c.label), c.matches) << c.phrase << " / " << c.label;
}

// line is the expected diagnostic without its "diag " prefix, and moved is the single expected
// move entry.
struct NotBareCase {
    const char* what;
    std::vector<platform::NamedElement> answer;  // empty: nothing found
    std::string line;
    std::string moved;
};

class NoTextRead : public ::testing::TestWithParam<NotBareCase> {};

// Only a window alone in its lookup's answer is read: anything named below its frame means
// accessibility sees the window, and its miss stands.
TEST_P(NoTextRead, UnlessTheWindowIsBareTheLookupStandsAndNothingIsRead) {
    Rig rig;
    rig.ocr->phrases = {phrase("Send invoice", 420, 240, 101, 21)};
    // An empty answer leaves the tree with no entry for chromium, and this rig lists no windows
    // either.
    if (!GetParam().answer.empty()) rig.tree->holds("chromium", GetParam().answer);
    EXPECT_TRUE(click_element(rig.ports, "Send invoice", "Chromium", 30, 150));
    // No case reads any text, even though a phrase "Send invoice" is ready at (420, 240).
    EXPECT_TRUE(rig.trace.with_prefix("ocr").empty());
    EXPECT_EQ(rig.trace.with_prefix("diag"), V({"diag " + GetParam().line}));
    EXPECT_EQ(rig.trace.with_prefix("move"), V({GetParam().moved}));
}

// Every missed case moves to this recorded point, (30, 150).
const char* kMissed = "Accessibility missed 'Send invoice', using saved coordinates (30, 150)";

INSTANTIATE_TEST_SUITE_P(
    Answers, NoTextRead,
    ::testing::Values(
        NotBareCase{"found_by_accessibility",
                    {frame("Invoices - Chromium", {400, 100, 1299, 739}), {"Send invoice", {420, 240, 520, 260}}},
                    "Accessibility found 'Send invoice' at (470, 250)", "move 470,250"},
        NotBareCase{"window_with_other_content",
                    {frame("Invoices - Chromium", {400, 100, 1299, 739}), {"Reload", {420, 110, 440, 130}}}, kMissed,
                    "move 30,150"},
        NotBareCase{"alone_but_no_window", {{"Chromium help", {400, 100, 600, 120}}}, kMissed, "move 30,150"},
        NotBareCase{"window_of_no_size", {frame("Invoices - Chromium", {400, 100, 399, 99})}, kMissed, "move 30,150"},
        NotBareCase{"nothing_found_and_no_window_listed", {}, kMissed, "move 30,150"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ClickElementByText, ALabelNotReadEitherFallsBackToTheRecordedPointOrFailsAtTheOrigin) {
    // x is 30 and then 0, and the y passed is x * 5, so the recorded points are (30, 150) and (0,
    // 0).
    for (double x : {30.0, 0.0}) {
        Rig rig;
        bare_page(rig);
        // Only "Invoices" is read, which neither sits inside "Send invoice" nor holds it, so the
        // label is not found on screen.
        rig.ocr->phrases = {phrase("Invoices", 420, 180, 120, 30)};
        const bool clicked = click_element(rig.ports, "Send invoice", "Chromium", x, x * 5);
        EXPECT_EQ(rig.trace.with_prefix("ocr"), V({"ocr region 400,100 1299,739"}));
        // A recorded point of (0, 0) counts as no point: the call fails after the diagnostic,
        // which is the last trace entry, and makes no move.
        if (x == 0) {
            EXPECT_FALSE(clicked);
            EXPECT_TRUE(rig.trace.with_prefix("move").empty());
            EXPECT_EQ(rig.trace.entries().back(), "diag Accessibility missed 'Send invoice', using saved coordinates (0, 0)");
        } else {
            EXPECT_TRUE(clicked);
            EXPECT_EQ(rig.trace.with_prefix("diag"), V({std::string("diag ") + kMissed}));
            EXPECT_EQ(rig.trace.with_prefix("move"), V({"move 30,150"}));
        }
    }
}

}  // namespace
}  // namespace pv::test
