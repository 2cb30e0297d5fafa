#pragma once
// A pattern file read straight into the record, without a value tree in between. It accepts
// and refuses exactly what parse_behavior_pattern does, and stops at the first fault, so a
// large file that is no pattern is refused at once: it serves the readers of the whole store,
// which parse every file on every call, and the replay's read of one file.
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::learning {

// For readers that only skip a file that does not read.
std::optional<BehaviorPattern> read_pattern_fast(std::string_view text);
// The same with the reason of a refusal: "<what> at line L column C" (worded like the record
// codec's, though not always the same fault is named when a text has several).
Result<BehaviorPattern> read_pattern_checked(std::string_view text);

}  // namespace pv::learning
