#pragma once
// The two records of the pattern store and their file form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
#include "common/result.hpp"

namespace pv::learning {

// One step of a recording: the time between two changes of the foreground window.
struct BehaviorStep {
    std::uint64_t ts = 0;
    std::uint64_t duration_ms = 0;
    std::string window_title;
    std::optional<std::string> url;
    std::string action_type;  // "type", "click", "scroll" or "read"
    std::optional<std::string> typed_text;
    std::uint32_t click_count = 0;
    std::uint32_t middle_click_count = 0;
    std::uint32_t right_click_count = 0;
    std::uint32_t scroll_count = 0;
    std::vector<std::string> click_labels;
    std::optional<double> click_x;
    std::optional<double> click_y;

    bool operator==(const BehaviorStep&) const = default;
};

// One learned pattern: the content of one pattern file.
struct BehaviorPattern {
    std::string id;
    std::optional<std::string> task_hint;
    std::string auto_name;
    std::string recorded_at;
    std::string time_of_day;
    std::vector<BehaviorStep> steps;
    std::vector<std::string> variables;
    std::uint64_t total_duration_ms = 0;
    float confidence = 0;
    std::vector<std::string> app_sequence;
    std::string dominant_app;
    std::string task_type;
    std::uint32_t recording_count = 0;
    float stability_score = 0;

    bool operator==(const BehaviorPattern&) const = default;
};

// The pattern or the reader's error (with line and column).
Result<BehaviorPattern> parse_behavior_pattern(std::string_view text);
// The pretty file form: declared key order, null for absent values, no final line feed.
std::string write_behavior_pattern(const BehaviorPattern& pattern);
// The export text: the patterns as one pretty array ("[]" when there are none).
std::string write_pattern_export(const std::vector<BehaviorPattern>& patterns);

}  // namespace pv::learning

template <>
struct pv::json::Record<pv::learning::BehaviorStep> {
    static constexpr const char* name = "BehaviorStep";
    static auto fields() {
        using S = pv::learning::BehaviorStep;
        return std::tuple{field("ts", &S::ts),
                          field("duration_ms", &S::duration_ms),
                          field("window_title", &S::window_title),
                          field("url", &S::url),
                          field("action_type", &S::action_type),
                          field("typed_text", &S::typed_text),
                          field("click_count", &S::click_count),
                          field("middle_click_count", &S::middle_click_count),
                          field("right_click_count", &S::right_click_count),
                          field("scroll_count", &S::scroll_count),
                          field("click_labels", &S::click_labels),
                          field("click_x", &S::click_x),
                          field("click_y", &S::click_y)};
    }
};

template <>
struct pv::json::Record<pv::learning::BehaviorPattern> {
    static constexpr const char* name = "BehaviorPattern";
    static auto fields() {
        using P = pv::learning::BehaviorPattern;
        return std::tuple{field("id", &P::id),
                          field("task_hint", &P::task_hint),
                          field("auto_name", &P::auto_name),
                          field("recorded_at", &P::recorded_at),
                          field("time_of_day", &P::time_of_day),
                          field("steps", &P::steps),
                          field("variables", &P::variables),
                          field("total_duration_ms", &P::total_duration_ms),
                          field("confidence", &P::confidence),
                          field("app_sequence", &P::app_sequence),
                          field("dominant_app", &P::dominant_app),
                          field("task_type", &P::task_type),
                          field("recording_count", &P::recording_count),
                          field("stability_score", &P::stability_score)};
    }
};
