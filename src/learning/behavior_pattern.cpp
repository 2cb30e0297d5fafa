/*
 * Thin wrappers over the generic JSON record codec, so the field lists declared for these records
 * govern both reading and writing.
 */
#include "learning/behavior_pattern.hpp"

namespace pv::learning {

Result<BehaviorPattern> parse_behavior_pattern(std::string_view text) {
    return json::decode_text<BehaviorPattern>(text);
}

std::string write_behavior_pattern(const BehaviorPattern& pattern) {
    return json::encode_pretty(pattern);
}

std::string write_pattern_export(const std::vector<BehaviorPattern>& patterns) {
    return json::encode_pretty(patterns);
}

}  // namespace pv::learning
