// The record decoders of every store (config.json, crells.json, a pattern file, brain.json, and
// the pattern list an import reads): a record that reads is written in a form that reads back
// to the same text, and the import's streaming list reader agrees with the whole-text one.
#include "core/config_store.hpp"
#include "fuzz_check.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/brain.hpp"
#include "learning/crells.hpp"

namespace pv::test {
namespace {

template <class T>
void round_trip(std::string_view text) {
    auto r = pv::json::decode_text<T>(text);
    if (!r) return;
    std::string pretty = pv::json::encode_pretty(*r);
    auto back = pv::json::decode_text<T>(pretty);
    FUZZ_CHECK(back.ok());
    FUZZ_CHECK(pv::json::encode_pretty(*back) == pretty);
    FUZZ_CHECK(pv::json::encode_compact(*back) == pv::json::encode_compact(*r));
}

}  // namespace
}  // namespace pv::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    pv::test::round_trip<pv::core::Config>(text);
    pv::test::round_trip<std::vector<pv::learning::Crell>>(text);
    pv::test::round_trip<pv::learning::BehaviorPattern>(text);
    pv::test::round_trip<pv::learning::BrainKnowledge>(text);

    auto whole = pv::json::decode_text<std::vector<pv::learning::BehaviorPattern>>(text);
    auto listed = pv::json::decode_list_text<pv::learning::BehaviorPattern>(text);
    FUZZ_CHECK(whole.ok() == listed.ok());
    if (whole) FUZZ_CHECK(pv::json::encode_compact(*whole) == pv::json::encode_compact(*listed));
    return 0;
}
