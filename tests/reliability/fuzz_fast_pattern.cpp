// The fast pattern reader against the record codec: both accept or both refuse, and what they
// read is the same pattern.
#include "fuzz_check.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/fast_pattern_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    auto fast = pv::learning::read_pattern_fast(text);
    auto codec = pv::learning::parse_behavior_pattern(text);
    FUZZ_CHECK(fast.has_value() == codec.ok());
    if (fast) FUZZ_CHECK(pv::learning::write_behavior_pattern(*fast) == pv::learning::write_behavior_pattern(*codec));
    return 0;
}
