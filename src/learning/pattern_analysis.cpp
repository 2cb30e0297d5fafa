/*
 * Derives a new pattern's summary from its recorded steps and the stored patterns. derive_pattern
 * runs the helpers in order: it totals the duration, then finds the app sequence, dominant app,
 * task type and time-of-day bucket. similar_patterns then picks the stored patterns sharing the
 * task hint, or else the same task type and dominant app. Those similar patterns set the recording
 * count, the input variables and the stability, and stability plus count give the confidence.
 */
#include "learning/pattern_analysis.hpp"

#include <time.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "common/time_format.hpp"

namespace pv::learning {

namespace {

// Rows and their keywords are checked in order, so an app name matching keywords of two rows takes
// the earlier row.
struct TaskKeywords {
    const char* task_type;
    std::vector<const char*> keywords;
};

const std::vector<TaskKeywords>& keyword_table() {
    static const std::vector<TaskKeywords> table = {
        {"Video Editing", {"davinci", "premiere", "capcut", "final cut", "resolve"}},
        {"Design", {"figma", "photoshop", "illustrator", "canva", "sketch", "affinity"}},
        {"Coding", {"code", "terminal", "cursor", "vim", "intellij", "rider", "webstorm", "pycharm"}},
        {"Data Analysis", {"excel", "sheets", "numbers", "tableau"}},
        {"Writing", {"word", "docs", "notion", "obsidian", "typora", "writer"}},
        {"Research", {"chrome", "firefox", "edge", "safari", "arc", "brave"}},
        {"Communication", {"slack", "teams", "discord", "telegram", "whatsapp", "zoom"}},
        {"Media", {"spotify", "youtube", "vlc", "netflix"}},
        {"File Management", {"explorer", "finder"}},
    };
    return table;
}

}  // namespace

// Only adjacent repeats go: [A, A, B, A] becomes [A, B, A].
void dedupe_consecutive(std::vector<std::string>& list) {
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Keeps step order and repeats, and drops names that is_user_app_name refuses.
std::vector<std::string> app_sequence_of_steps(const std::vector<BehaviorStep>& steps) {
    std::vector<std::string> out;
    for (const BehaviorStep& s : steps) {
        std::string app = app_name_from_title(s.window_title);
        if (is_user_app_name(app)) out.push_back(std::move(app));
    }
    return out;
}

std::string find_dominant_app(const std::vector<BehaviorStep>& steps) {
    // Totals per name, kept in order of first appearance so that ties go to the first.
    std::vector<std::pair<std::string, std::uint64_t>> totals;
    std::unordered_map<std::string, std::size_t> index;
    for (const BehaviorStep& s : steps) {
        std::string app = app_name_from_title(s.window_title);
        if (!is_user_app_name(app)) continue;
        auto [it, fresh] = index.try_emplace(app, totals.size());
        if (fresh) totals.emplace_back(std::move(app), 0);
        auto& total = totals[it->second].second;
        // Saturates at the largest uint64 instead of wrapping, so a huge duration cannot make a
        // busy app look idle.
        total = s.duration_ms > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + s.duration_ms;
    }
    // "Unknown" when no step yields a user app name.
    if (totals.empty()) return "Unknown";
    std::size_t best = 0;
    // Strict comparison keeps the first-seen app on equal totals.
    for (std::size_t i = 1; i < totals.size(); ++i)
        if (totals[i].second > totals[best].second) best = i;
    return totals[best].first;
}

std::string classify_task_type(std::string_view app) {
    // Matching is done on the lowercased name.
    std::string lower = to_lower(app);
    for (const TaskKeywords& row : keyword_table())
        for (const char* kw : row.keywords)
            if (contains(lower, kw)) return row.task_type;
    return "General Task";
}

// Hours 6 to 11, 12 to 16 and 17 to 20 get named buckets; any other value, including one outside 0
// to 23, is Night.
std::string time_of_day_bucket(int hour) {
    if (hour >= 6 && hour <= 11) return "Morning";
    if (hour >= 12 && hour <= 16) return "Afternoon";
    if (hour >= 17 && hour <= 20) return "Evening";
    return "Night";
}

std::vector<const BehaviorPattern*> similar_patterns(const std::vector<BehaviorPattern>& stored,
                                                     const std::optional<std::string>& task_hint,
                                                     std::string_view task_type,
                                                     std::string_view dominant_app) {
    std::vector<const BehaviorPattern*> out;
    // A hint of blanks still names the task here, though it gives no name.
    bool by_hint = task_hint && !task_hint->empty();
    for (const BehaviorPattern& p : stored) {
        // A hinted search compares hints exactly and ignores type and app.
        bool similar = by_hint ? (p.task_hint && *p.task_hint == *task_hint)
                               : (p.task_type == task_type && p.dominant_app == dominant_app);
        if (similar) out.push_back(&p);
    }
    return out;
}

std::vector<std::string> typed_texts_of_steps(const std::vector<BehaviorStep>& steps) {
    std::vector<std::string> out;
    for (const BehaviorStep& s : steps)
        if (s.typed_text) out.push_back(*s.typed_text);
    return out;
}

// Scores 30% on shared distinct names and 70% on same-position names. Example: p = [A, B, C] and s
// = [A, C] share 2 of at most 3 distinct names (0.2), and 1 of the first 2 positions match (0.35),
// giving 0.55.
float app_sequence_similarity(const std::vector<std::string>& p, const std::vector<std::string>& s) {
    if (p.empty() || s.empty()) return 0.0f;
    std::unordered_set<std::string_view> in_p(p.begin(), p.end());
    std::unordered_set<std::string_view> in_s(s.begin(), s.end());
    std::size_t overlap = 0;
    for (std::string_view name : in_p)
        if (in_s.count(name)) ++overlap;
    std::size_t shorter = std::min(p.size(), s.size());
    std::size_t positional = 0;
    for (std::size_t i = 0; i < shorter; ++i)
        if (p[i] == s[i]) ++positional;
    float most_distinct = static_cast<float>(std::max(in_p.size(), in_s.size()));
    return (static_cast<float>(overlap) / most_distinct) * 0.3f +
           (static_cast<float>(positional) / static_cast<float>(shorter)) * 0.7f;
}

std::vector<float> app_sequence_similarities(const std::vector<const BehaviorPattern*>& patterns,
                                             const std::vector<std::string>& app_sequence) {
    std::vector<float> out;
    out.reserve(patterns.size());
    for (const BehaviorPattern* p : patterns) out.push_back(app_sequence_similarity(p->app_sequence, app_sequence));
    return out;
}

// High stability rises 0.1 per recording up to 1.0 (0.8 and 3 recordings give 0.8). Medium
// stability rises 0.05 per recording up to 0.8. Low stability falls 0.05 per recording down to
// 0.1.
float confidence_for(float stability, std::uint32_t recording_count) {
    float n = static_cast<float>(recording_count);
    if (stability > 0.7f) return std::min(0.5f + 0.1f * n, 1.0f);
    if (stability > 0.4f) return std::min(0.5f + 0.05f * n, 0.8f);
    return std::max(0.5f - 0.05f * n, 0.1f);
}

BehaviorPattern derive_pattern(std::vector<BehaviorStep> steps, const PatternInputs& in,
                               const std::vector<BehaviorPattern>& stored) {
    BehaviorPattern p;
    for (const BehaviorStep& s : steps) {
        // Saturating sum, as in find_dominant_app.
        std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - p.total_duration_ms;
        p.total_duration_ms = s.duration_ms > room ? std::numeric_limits<std::uint64_t>::max()
                                                   : p.total_duration_ms + s.duration_ms;
    }
    p.app_sequence = app_sequence_of_steps(steps);
    // The sequence is collapsed before the similarity scores use it.
    dedupe_consecutive(p.app_sequence);
    p.time_of_day = time_of_day_bucket(in.local_hour);
    p.dominant_app = find_dominant_app(steps);
    p.task_type = classify_task_type(p.dominant_app);
    // A hint that is blank after trimming gives a built name such as "Morning Coding Session".
    if (in.task_hint && !trim(*in.task_hint).empty())
        p.auto_name = *in.task_hint;
    else
        p.auto_name = p.time_of_day + " " + p.task_type + " Session";

    auto similar = similar_patterns(stored, in.task_hint, p.task_type, p.dominant_app);
    // Counts the similar patterns plus this recording, clamped so the +1 cannot overflow uint32.
    p.recording_count = static_cast<std::uint32_t>(
        std::min<std::size_t>(similar.size(), std::numeric_limits<std::uint32_t>::max() - 1) + 1);

    const std::vector<std::string> new_typed = typed_texts_of_steps(steps);
    for (const BehaviorPattern* sp : similar) {
        std::vector<std::string> list;
        for (const std::string& a : typed_texts_of_steps(sp->steps))
            for (const std::string& b : new_typed)
                if (!a.empty() && !b.empty() && a != b) list.push_back("input: '" + a + "' \u2192 '" + b + "'");
        bool has_query = std::find(list.begin(), list.end(), "search_query") != list.end();
        // Adds "search_query" at most once per similar pattern, when both have Google Search
        // windows with different titles.
        for (const BehaviorStep& s : sp->steps) {
            if (has_query) break;
            if (!contains(s.window_title, "Google Search")) continue;
            for (const BehaviorStep& t : steps) {
                if (contains(t.window_title, "Google Search") && s.window_title != t.window_title) {
                    list.push_back("search_query");
                    has_query = true;
                    break;
                }
            }
        }
        dedupe_consecutive(list);
        p.variables.insert(p.variables.end(), list.begin(), list.end());
    }
    // Only adjacent duplicates across patterns are removed, so one variable can still appear
    // twice.
    dedupe_consecutive(p.variables);

    // A first recording of its kind is fully stable but gets only middling confidence.
    if (similar.empty()) {
        p.stability_score = 1.0f;
        p.confidence = 0.5f;
    } else {
        float sum = 0.0f;
        for (float sim : app_sequence_similarities(similar, p.app_sequence)) sum += sim;
        // Stability is the mean app-sequence similarity to the similar patterns.
        p.stability_score = sum / static_cast<float>(similar.size());
        p.confidence = confidence_for(p.stability_score, p.recording_count);
    }

    // The id and the display date come from two separate times in the inputs.
    p.id = format_id_stamp(in.id_time);
    p.task_hint = in.task_hint;
    p.recorded_at = format_display_date(in.recorded_time);
    // Steps move in last because every helper above reads them first.
    p.steps = std::move(steps);
    return p;
}

}  // namespace pv::learning
