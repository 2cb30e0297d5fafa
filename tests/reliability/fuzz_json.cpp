// The JSON reader and writer: whatever reads is written back in a form that reads the same, and
// a copy writes exactly like the original.
#include "common/json.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    auto v = pv::json::parse(text);
    if (!v) return 0;
    std::string compact = pv::json::to_compact(*v);
    pv::json::Value copy = *v;
    FUZZ_CHECK(pv::json::to_compact(copy) == compact);
    auto again = pv::json::parse(compact);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(pv::json::to_compact(*again) == compact);
    auto pretty = pv::json::parse(pv::json::to_pretty(*v));
    FUZZ_CHECK(pretty.ok());
    FUZZ_CHECK(pv::json::to_compact(*pretty) == compact);
    FUZZ_CHECK(pv::json::parse(pv::json::to_map_reply(*v)).ok());
    return 0;
}
