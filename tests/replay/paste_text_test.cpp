#include "replay/paste_text.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace pv::replay {
namespace {

using testing::Rig;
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

}  // namespace
}  // namespace pv::replay
