#pragma once
// Click labels found after the stop, carried into the pattern that stop_session stored.
#include <functional>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "core/data_dir.hpp"

namespace pv::learning {

// Gives each step of the pattern `pattern_id` stored in `data` the click labels that build_steps finds
// in `events` (the session's log, labelled since the stop) and rewrites the file atomically,
// same id and same file, every other field as stored. Leaves the store alone, and answers
// false, when the pattern is gone or unreadable, when its steps are no longer the steps of
// these events, or when no step's labels changed. A delete of the pattern while this runs stays
// a delete, and a file put in its place meanwhile is left as it is. `before_replace`, when
// given, runs with the new text on disk just before it replaces the file: the moment a delete
// beside the rewrite matters most.
bool write_click_labels_into_pattern(const core::DataDir& data, std::string_view pattern_id,
                                     const std::vector<json::Value>& events,
                                     const std::function<void()>& before_replace = {});

}  // namespace pv::learning
