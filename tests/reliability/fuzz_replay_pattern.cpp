// The replay's pattern-file reader against the record codec: both accept or both refuse, what
// they read is the same pattern, and a refusal names a reason and its place in the text.
#include <string>

#include "fuzz_check.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/fast_pattern_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    auto checked = pv::learning::read_pattern_checked(text);
    auto codec = pv::learning::parse_behavior_pattern(text);
    FUZZ_CHECK(checked.ok() == codec.ok());
    if (checked) {
        FUZZ_CHECK(pv::learning::write_behavior_pattern(*checked) == pv::learning::write_behavior_pattern(*codec));
    } else {
        const std::string& why = checked.error();
        std::size_t at = why.rfind(" at line ");
        FUZZ_CHECK(at != std::string::npos && at > 0 && why.find(" column ", at) != std::string::npos);
    }
    return 0;
}
