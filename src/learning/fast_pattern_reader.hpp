#pragma once
// A pattern file read straight into the record, without a value tree in between. It accepts
// and refuses exactly what parse_behavior_pattern does, but gives no error text: it serves
// the readers of the whole store, which only skip a file that does not read, and which parse
// every file on every call.
#include <optional>
#include <string_view>

#include "learning/behavior_pattern.hpp"

namespace pv::learning {

std::optional<BehaviorPattern> read_pattern_fast(std::string_view text);

}  // namespace pv::learning
