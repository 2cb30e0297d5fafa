#include "replay/paste_text.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "fakes.hpp"

namespace pv::test {
namespace {

using replay::KeptClipboard;

using platform::ClipboardContent;
using platform::ClipboardForm;
using V = std::vector<std::string>;

struct PasteCase {
    std::string failing;  // the event that cannot be injected; empty: none
    bool clipboard_works;
    V trace;
};

class PasteText : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteText, SendsControlVAndAlwaysReleasesControl) {
    Rig rig;
    rig.clipboard->works = GetParam().clipboard_works;
    if (!GetParam().failing.empty()) rig.input->failing = {GetParam().failing};
    auto pasted = paste_text(rig.ports, "it's");
    EXPECT_EQ(pasted.ok(), GetParam().clipboard_works);
    EXPECT_EQ(rig.trace.entries(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteText,
    ::testing::Values(
        PasteCase{"", true,
                  {"clipboard it's", "sleep 200", "key Ctrl down", "sleep 50", "key V down", "sleep 50", "key V up",
                   "sleep 50", "key Ctrl up"}},
        // The clipboard may still hold something else: nothing is pasted.
        PasteCase{"", false, {"clipboard it's (failed)"}},
        PasteCase{"key Ctrl down", true, {"clipboard it's", "sleep 200", "key Ctrl down (failed)"}},
        PasteCase{"key V down", true,
                  {"clipboard it's", "sleep 200", "key Ctrl down", "sleep 50", "key V down (failed)", "key Ctrl up"}},
        PasteCase{"key V up", true,
                  {"clipboard it's", "sleep 200", "key Ctrl down", "sleep 50", "key V down", "sleep 50",
                   "key V up (failed)", "key Ctrl up"}},
        PasteCase{"key Ctrl up", true,
                  {"clipboard it's", "sleep 200", "key Ctrl down", "sleep 50", "key V down", "sleep 50", "key V up",
                   "sleep 50", "key Ctrl up (failed)"}}));

// ---- the clipboard kept across a paste -------------------------------------------------------

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// What a picture owner offers: no text among its forms.
ClipboardContent picture() { return {{{"image/png", "image/png", 8, kPng}, {"image/bmp", "image/bmp", 8, "BM\0\x01"}}}; }

// A rich owner: markup, text, a picture and a list of 32-bit items, each with its own type.
ClipboardContent rich() {
    const std::string items("\x01\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0", 16);
    return {{{"text/html", "text/html", 8, "<b>mine</b>"},
             {"UTF8_STRING", "UTF8_STRING", 8, "mine"},
             {"TEXT", "UTF8_STRING", 8, "mine"},
             {"image/png", "image/png", 8, kPng},
             {"application/x-list", "INTEGER", 32, items}}};
}

std::string forms_of(const ClipboardContent& c) {
    std::string s;
    for (const auto& f : c.forms) s += (s.empty() ? "" : ", ") + f.target + "=" + f.data;
    return s;
}

struct KeepCase {
    std::string what;
    ClipboardContent earlier;
    bool readable = true, puts_back = true;
    V clipboard;            // the clipboard's trace from the read on
    V diagnostics;
    ClipboardContent after;  // what the clipboard holds at the end
};

class KeepingTheClipboard : public ::testing::TestWithParam<KeepCase> {};

// A paste between reading the earlier content and putting it back, as the replay does it.
TEST_P(KeepingTheClipboard, PutsBackEveryFormOrLeavesItAlone) {
    const KeepCase& c = GetParam();
    Rig rig;
    rig.clipboard->held = c.earlier;
    rig.clipboard->readable = c.readable;
    rig.clipboard->puts_back = c.puts_back;
    {
        KeptClipboard kept(rig.ports);
        EXPECT_EQ(kept.whole().ok(), c.readable);
        if (kept.whole()) {
            ASSERT_TRUE(paste_text(rig.ports, "typed").ok());
            kept.restore();
        } else {
            kept.dismiss();
        }
    }
    EXPECT_EQ(rig.trace.with_prefix("clipboard"), c.clipboard);
    EXPECT_EQ(rig.trace.with_prefix("diag"), c.diagnostics);
    EXPECT_EQ(rig.clipboard->held, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepingTheClipboard,
    ::testing::Values(
        KeepCase{"text", text_clipboard("mine \u00e9"), true, true,
                 {"clipboard read", "clipboard typed", "clipboard back UTF8_STRING=mine \u00e9"}, {},
                 text_clipboard("mine \u00e9")},
        // Neither an empty text nor the picture's bytes as text.
        KeepCase{"picture", picture(), true, true,
                 {"clipboard read", "clipboard typed", "clipboard back " + forms_of(picture())}, {}, picture()},
        KeepCase{"rich", rich(), true, true,
                 {"clipboard read", "clipboard typed", "clipboard back " + forms_of(rich())}, {}, rich()},
        // Nobody owned it: the typed text (perhaps a password) does not stay.
        KeepCase{"no owner", {}, true, true, {"clipboard read", "clipboard typed", "clipboard back (no owner)"}, {}, {}},
        KeepCase{"unreadable", picture(), false, true, {"clipboard read"}, {}, picture()},
        KeepCase{"taken meanwhile", picture(), true, false,
                 {"clipboard read", "clipboard typed", "clipboard back " + forms_of(picture()) + " (failed)"},
                 {"diag The clipboard's earlier content could not be put back: clipboard taken by another"},
                 text_clipboard("typed")}),
    [](const ::testing::TestParamInfo<KeepCase>& info) {
        std::string name;
        for (char ch : info.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(KeptClipboard, SaysWhyItCannotBeKept) {
    Rig rig;
    rig.clipboard->readable = false;
    KeptClipboard kept(rig.ports);
    ASSERT_FALSE(kept.whole().ok());
    EXPECT_EQ(kept.whole().error(), "clipboard unreadable; what it holds is left there");
    kept.dismiss();
}

// A replay stopped or failing between the paste and the put-back still gives the content
// back, once; a dismissed one (nothing was set) touches nothing.
TEST(KeptClipboard, PutsBackOnceWhenItGoesUnlessDismissed) {
    struct Case {
        const char* what;
        bool restore_first, dismiss;
        V clipboard;
    };
    const std::string back = "clipboard back " + forms_of(picture());
    for (const Case& c : {Case{"on going", false, false, {"clipboard read", "clipboard typed", back}},
                          Case{"restored, then going", true, false, {"clipboard read", "clipboard typed", back}},
                          Case{"dismissed", false, true, {"clipboard read"}}}) {
        Rig rig;
        rig.clipboard->held = picture();
        {
            KeptClipboard kept(rig.ports);
            if (c.dismiss) {
                kept.dismiss();
            } else {
                ASSERT_TRUE(rig.clipboard->set_text("typed").ok());
                if (c.restore_first) kept.restore();
            }
        }
        EXPECT_EQ(rig.trace.with_prefix("clipboard"), c.clipboard) << c.what;
    }
}

}  // namespace
}  // namespace pv::test
