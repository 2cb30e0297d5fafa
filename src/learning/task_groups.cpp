/*
 * Gathers crells into tasks by the behavior pattern each one matches and reports how near a
 * pattern is to automation. task_groups looks up each crell's pattern by first index, groups
 * crells under that pattern's task_type (or "General Task"), sorts the groups newest first by
 * their first crell's date and renders each group as a JSON object, with fallbacks when no pattern
 * matched. pattern_insight reports one task type's pattern together with its readiness_of status
 * and message. The two command entry points load crells and patterns from the data directory.
 */
#include "learning/task_groups.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/text.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

namespace {

// Reads the characters at `at` and `at + 1` as a number from 00 to 99 and leaves `out` untouched
// on failure; no bounds are checked here, so the caller must have checked the length first.
bool two_digits(std::string_view t, std::size_t at, int& out) {
    if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
    out = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return true;
}

json::Value crell_item(const Crell& c) {
    json::Value item = json::Value::object();
    item.set("date", json::Value::from_string(c.date));
    item.set("id", json::Value::from_string(c.id));
    item.set("screenshots_count", json::Value::from_u64(c.screenshots_count));
    item.set("session_dir", json::Value::from_string(c.session_dir));
    item.set("title", json::Value::from_string(c.title));
    return item;
}

json::Value string_list(const std::vector<std::string>& list) {
    json::Value out = json::Value::array();
    for (const std::string& s : list) out.items.push_back(json::Value::from_string(s));
    return out;
}

}  // namespace

std::optional<std::array<int, 5>> parse_display_date(std::string_view t) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "05 Mar 2025, 09:07"
    if (t.size() != 18 || t[2] != ' ' || t[6] != ' ' || t[11] != ',' || t[12] != ' ' || t[15] != ':')
        return std::nullopt;
    // The year is read as two two-digit halves, at 7 and 9, because two_digits reads only pairs.
    int day = 0, hi = 0, lo = 0, hour = 0, minute = 0;
    if (!two_digits(t, 0, day) || !two_digits(t, 7, hi) || !two_digits(t, 9, lo) ||
        !two_digits(t, 13, hour) || !two_digits(t, 16, minute))
        return std::nullopt;
    int month = 0;
    // Matching is case-sensitive, and month stays 0 when the three letters name no month.
    for (int m = 0; m < 12; ++m)
        if (t.substr(3, 3) == months[m]) month = m + 1;
    // Day is only checked against 1 to 31, whatever the month.
    if (month == 0 || day < 1 || day > 31 || hour > 23 || minute > 59) return std::nullopt;
    // For "05 Mar 2025, 09:07", hi 20 and lo 25 give 2025 and Mar gives 3, so the result is {2025,
    // 3, 5, 9, 7}; year-first order lets std::array's lexicographic comparison order dates.
    return std::array<int, 5>{hi * 100 + lo, month, day, hour, minute};
}

json::Value task_groups(const std::vector<Crell>& crells, const std::vector<BehaviorPattern>& patterns) {
    // A crell's pattern is the first one whose auto_name is its title or whose task_type is in
    // its title. Look-ups by name and by distinct task type give that first index without
    // testing every pattern for every crell.
    std::unordered_map<std::string_view, std::size_t> first_by_name;
    // Holds each distinct task_type once, in order of first appearance, with the index of its
    // first pattern.
    std::vector<std::pair<std::string_view, std::size_t>> first_by_type;
    {
        std::unordered_map<std::string_view, std::size_t> seen_type;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            // try_emplace keeps the earliest index when names or types repeat.
            first_by_name.try_emplace(patterns[i].auto_name, i);
            if (seen_type.try_emplace(patterns[i].task_type, i).second)
                first_by_type.emplace_back(patterns[i].task_type, i);
        }
    }
    // Starts from the exact-name match, then lowers `best` to any earlier pattern whose type the
    // title contains. For example, a name match at index 4 and a contained type first seen at 2
    // give pattern 2. The result is null when neither test matches.
    auto pattern_of = [&](const Crell& c) -> const BehaviorPattern* {
        std::size_t best = patterns.size();
        auto named = first_by_name.find(c.title);
        if (named != first_by_name.end()) best = named->second;
        for (const auto& [type, index] : first_by_type)
            if (index < best && contains(c.title, type)) best = index;
        return best < patterns.size() ? &patterns[best] : nullptr;
    };

    // When `pattern` is null, task_type is "General Task" and first_title stands in for the task
    // name.
    struct Group {
        const BehaviorPattern* pattern = nullptr;
        std::string task_type;
        std::string first_title;
        json::Value crells = json::Value::array();
        // Parsed from the group's first crell only; none when that date is not in display form.
        std::optional<std::array<int, 5>> date;
    };
    std::vector<Group> groups;
    // Keyed by task_type, so crells of different patterns that share a type join one group, which
    // keeps the pattern of its first crell.
    std::unordered_map<std::string, std::size_t> group_of_type;
    for (const Crell& c : crells) {
        const BehaviorPattern* match = pattern_of(c);
        std::string key = match ? match->task_type : "General Task";
        // `fresh` is true only for a key's first crell, so a group's pattern, title and date all
        // come from the earliest crell in input order.
        auto [it, fresh] = group_of_type.try_emplace(key, groups.size());
        if (fresh) {
            Group g;
            g.pattern = match;
            g.task_type = key;
            g.first_title = c.title;
            g.date = parse_display_date(c.date);
            groups.push_back(std::move(g));
        }
        groups[it->second].crells.items.push_back(crell_item(c));
    }
    // Newest first; a group whose date cannot be read goes after every readable one.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        // a precedes b only when a has a date and b has none; two undated groups compare equal, so
        // stable_sort keeps their input order.
        if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
        return *a.date > *b.date;
    });
    json::Value out = json::Value::array();
    for (Group& g : groups) {
        const BehaviorPattern* p = g.pattern;
        json::Value v = json::Value::object();
        // A group without a pattern reports confidence 0.5, dominant app "Unknown", an empty
        // pattern_id and its first crell's title as task_name.
        v.set("confidence", p ? json::Value::from_f32_widened(p->confidence) : json::Value::from_f64(0.5));
        v.set("crells", std::move(g.crells));
        v.set("dominant_app", json::Value::from_string(p ? p->dominant_app : "Unknown"));
        v.set("pattern_id", json::Value::from_string(p ? p->id : ""));
        v.set("task_name", json::Value::from_string(p ? p->auto_name : g.first_title));
        v.set("task_type", json::Value::from_string(g.task_type));
        out.items.push_back(std::move(v));
    }
    return out;
}

// Thresholds are 0.9 or more for ready, 0.6 or more for learning, above 0.2 for needing more data,
// and the rest too unpredictable. While learning, 7 recordings give "Record 3 more times"; 12 give
// 0 left, which is raised to 1.
Readiness readiness_of(float c, std::uint32_t recording_count) {
    if (c >= 0.9f) return {"ready_to_automate", "Algorithm fully learned this task. Ready to replay automatically."};
    if (c >= 0.6f) {
        // The guard keeps the unsigned subtraction from wrapping below zero.
        std::uint32_t left = recording_count >= 10 ? 0 : 10 - recording_count;
        std::uint32_t n = std::max<std::uint32_t>(1, left);
        return {"learning", "Still learning. Record " + std::to_string(n) + " more times to improve."};
    }
    // Strict test: a confidence of exactly 0.2 counts as too unpredictable.
    if (c > 0.2f) return {"needs_more_data", "Record this task a few more times to help the algorithm learn."};
    return {"too_unpredictable", "This task is different every time. Cannot be automated reliably."};
}

// The loop overwrites `chosen`, so the last pattern with this task_type wins, unlike task_groups,
// which takes the first.
json::Value pattern_insight(std::string_view task_type, const std::vector<BehaviorPattern>& patterns) {
    const BehaviorPattern* chosen = nullptr;
    for (const BehaviorPattern& p : patterns)
        if (p.task_type == task_type) chosen = &p;
    json::Value v = json::Value::object();
    // With no such pattern, the object carries only status "no_data".
    if (!chosen) {
        v.set("status", json::Value::from_string("no_data"));
        return v;
    }
    const BehaviorPattern& p = *chosen;
    Readiness r = readiness_of(p.confidence, p.recording_count);
    v.set("app_sequence", string_list(p.app_sequence));
    v.set("auto_name", json::Value::from_string(p.auto_name));
    v.set("confidence", json::Value::from_f32_widened(p.confidence));
    v.set("dominant_app", json::Value::from_string(p.dominant_app));
    v.set("message", json::Value::from_string(r.message));
    v.set("recording_count", json::Value::from_u64(p.recording_count));
    v.set("stability", json::Value::from_f32_widened(p.stability_score));
    v.set("status", json::Value::from_string(r.status));
    v.set("task_type", json::Value::from_string(p.task_type));
    v.set("time_of_day", json::Value::from_string(p.time_of_day));
    v.set("variables", string_list(p.variables));
    return v;
}

core::Reply get_task_groups(core::CallEnv& env) {
    std::vector<Crell> crells = read_crells(env.desktop.data);
    // With no crells, answers an empty JSON array without loading patterns.
    if (crells.empty()) return std::string("[]");
    return core::reply_map(task_groups(crells, load_patterns(env.desktop.data)));
}

core::Reply get_pattern_insight(core::CallEnv& env, std::string task_type) {
    return core::reply_map(pattern_insight(task_type, load_patterns(env.desktop.data)));
}

}  // namespace pv::learning
