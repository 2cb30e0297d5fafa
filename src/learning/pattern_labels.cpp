#include "learning/pattern_labels.hpp"

#include <cstdio>

#include "common/files.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/pattern_store.hpp"
#include "learning/steps.hpp"

namespace pv::learning {

namespace {

// The stored steps came from these events at the stop: same count, same start and window.
// Anything else means the file now holds another recording, which is not ours to relabel.
bool same_steps(const std::vector<BehaviorStep>& stored, const std::vector<BehaviorStep>& rebuilt) {
    if (stored.size() != rebuilt.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i].ts != rebuilt[i].ts || stored[i].window_title != rebuilt[i].window_title) return false;
    return true;
}

}  // namespace

bool write_click_labels_into_pattern(const core::DataDir& data, std::string_view pattern_id,
                                     const std::vector<json::Value>& events,
                                     const std::function<void()>& before_replace) {
    auto path = pattern_file_path(data, pattern_id);
    if (!path) return false;
    // A deleted pattern stays deleted; a link or a file we cannot parse is not rewritten.
    auto read = read_held_no_follow(*path, kMaxPatternFileBytes);
    if (!read) return false;
    auto pattern = parse_behavior_pattern(read->text);
    if (!pattern || pattern->id != pattern_id) return false;
    std::vector<BehaviorStep> rebuilt = build_steps(events);
    if (!same_steps(pattern->steps, rebuilt)) return false;
    bool changed = false;
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
        if (pattern->steps[i].click_labels == rebuilt[i].click_labels) continue;
        pattern->steps[i].click_labels = std::move(rebuilt[i].click_labels);
        changed = true;
    }
    if (!changed) return false;
    // Replaced only while the path still holds the file read above: a plain rename would bring
    // back a pattern deleted since.
    auto replaced = replace_file_if_unchanged(*path, write_behavior_pattern(*pattern), read->file, before_replace);
    if (!replaced) {
        std::fprintf(stderr, "pattern %.*s not relabelled: %s\n", static_cast<int>(pattern_id.size()),
                     pattern_id.data(), replaced.error().c_str());
        return false;
    }
    return *replaced;
}

}  // namespace pv::learning
