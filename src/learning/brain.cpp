/*
 * Keeps brain.json, the rule table distilled from stored patterns, and changes it under one
 * process-wide mutex. Each writer loads through load_checked, changes the rules and saves through
 * save_checked. save_checked keeps an unreadable file aside before it overwrites it. rebuild_brain
 * merges pattern steps into rules keyed by application, action and target. The replay counters
 * adjust the successes or failures of the first matching click rule and recompute its confidence
 * from them.
 */
#include "learning/brain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/time_format.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

namespace {

// A function-local static, built on first use, so it exists before any caller locks it.
std::mutex& brain_mutex() {
    static std::mutex m;
    return m;
}

struct Loaded {
    BrainKnowledge brain;
    bool unreadable = false;  // a file is there that does not read as a brain
};

Loaded load_checked(const core::DataDir& data) {
    Loaded out;
    fs::path path = brain_path(data);
    // A missing file is not unreadable: the default brain comes back and a later save keeps
    // nothing aside.
    if (!entry_exists(path)) return out;
    auto text = read_store_file(path, kMaxBrainFileBytes);
    if (text) {
        auto brain = json::decode_text<BrainKnowledge>(*text);
        if (brain) {
            out.brain = std::move(brain).value();
            return out;
        }
    }
    // Both a failed or oversized read and a failed decode land here.
    out.unreadable = true;
    return out;
}

void save_checked(const core::DataDir& data, const BrainKnowledge& brain, bool unreadable_before) {
    fs::path path = brain_path(data);
    // Existence is checked again because the file may have gone since the load, and then there is
    // nothing to keep.
    if (unreadable_before && entry_exists(path)) keep_aside(path);
    Status st = write_file_atomic(path, write_brain(brain));
    // Failures are only reported on stderr; callers never see them.
    if (!st) std::fprintf(stderr, "brain.json not written: %s\n", st.error().c_str());
}

// Counts saturate: a hand-edited 4294967295 must not wrap round to 0.
std::uint32_t plus_one(std::uint32_t n) {
    return n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1;
}

// A confidence that can be stored: no computation may leave a non-finite value in the file.
float finite_or_zero(float f) { return std::isfinite(f) ? f : 0.0f; }

// The share of successes among all outcomes, with the denominator held at least 1. Three successes
// and one failure give 0.75, and zero and zero give 0 instead of a division by zero.
float success_share(const BrainRule& r) {
    float s = static_cast<float>(r.success_count);
    float f = static_cast<float>(r.fail_count);
    return s / std::max(1.0f, s + f);
}

struct RuleKey {
    std::string_view app;
    std::string_view action;
    std::optional<std::string_view> target;
    bool operator==(const RuleKey&) const = default;
};

// Mixes the three parts by multiply and xor. An absent target adds 0 and a present one adds its
// hash plus 1, so an absent target and an empty one hash apart.
struct RuleKeyHash {
    std::size_t operator()(const RuleKey& k) const {
        std::hash<std::string_view> h;
        std::size_t v = h(k.app);
        v = v * 1000003u ^ h(k.action);
        v = v * 1000003u ^ (k.target ? h(*k.target) + 1 : 0);
        return v;
    }
};

// Only the first click rule with this application and target changes. With no match, the brain is
// still saved unchanged.
void count_outcome(const core::DataDir& data, const std::string& app, const std::string& target, bool success) {
    std::lock_guard<std::mutex> lock(brain_mutex());
    Loaded loaded = load_checked(data);
    for (BrainRule& r : loaded.brain.rules) {
        if (r.trigger_app == app && r.action_type == "click" && r.action_target &&
            *r.action_target == target) {
            if (success)
                r.success_count = plus_one(r.success_count);
            else
                r.fail_count = plus_one(r.fail_count);
            // Here confidence becomes the plain success share: four successes and one failure give
            // 0.8. This drops the pattern weighting that merge_patterns applied.
            r.confidence = finite_or_zero(std::min(1.0f, success_share(r)));
            break;
        }
    }
    save_checked(data, loaded.brain, loaded.unreadable);
}

}  // namespace

fs::path brain_path(const core::DataDir& data) { return data.root() / "brain.json"; }

BrainKnowledge load_brain(const core::DataDir& data) { return load_checked(data).brain; }

std::string write_brain(const BrainKnowledge& brain) { return json::encode_pretty(brain); }

void save_brain(const core::DataDir& data, const BrainKnowledge& brain) {
    // Loads only to learn whether the present file is unreadable, so that save_checked knows to
    // keep it aside.
    bool unreadable = load_checked(data).unreadable;
    save_checked(data, brain, unreadable);
}

void merge_patterns(BrainKnowledge& brain, const std::vector<BehaviorPattern>& patterns) {
    // The first rule of each triple, as a linear scan from the start would find it. Rules are
    // only appended during the merge, so the index stays right. Keys point into the rules, so
    // reserve room for every step first: the vector must not move while they are in use.
    std::size_t steps = 0;
    for (const BehaviorPattern& p : patterns) steps += p.steps.size();
    std::vector<BrainRule>& rules = brain.rules;
    rules.reserve(rules.size() + steps);
    std::unordered_map<RuleKey, std::size_t, RuleKeyHash> index;
    index.reserve(rules.size() + steps);
    auto key_of = [](const BrainRule& r) {
        return RuleKey{r.trigger_app, r.action_type,
                       r.action_target ? std::optional<std::string_view>(*r.action_target) : std::nullopt};
    };
    for (std::size_t i = 0; i < rules.size(); ++i) index.try_emplace(key_of(rules[i]), i);

    for (const BehaviorPattern& p : patterns) {
        for (const BehaviorStep& s : p.steps) {
            std::string app = app_name_from_title(s.window_title);
            // Steps whose window title yields no user application name add no rule.
            if (!is_user_app_name(app)) continue;
            std::optional<std::string_view> target;
            // Only the first click label serves as the target. A step with no labels matches rules
            // that have no target.
            if (!s.click_labels.empty()) target = s.click_labels.front();
            auto found = index.find(RuleKey{app, s.action_type, target});
            if (found != index.end()) {
                BrainRule& r = rules[found->second];
                r.success_count = plus_one(r.success_count);
                // The success share scaled by this pattern's confidence: a rule at two successes
                // and no failures, met by a 0.9 pattern, gets 3/3 × 0.9 = 0.9.
                r.confidence = finite_or_zero(success_share(r) * p.confidence);
                // Existing typed text is kept; only a rule without any takes the step's text.
                if (!r.typed_text && s.typed_text) r.typed_text = s.typed_text;
                continue;
            }
            BrainRule r;
            r.trigger_app = std::move(app);
            r.trigger_labels = s.click_labels;
            r.action_type = s.action_type;
            if (target) r.action_target = std::string(*target);
            r.typed_text = s.typed_text;
            r.success_count = 1;
            r.fail_count = 0;
            // A new rule starts at half its pattern's confidence, so 0.8 gives 0.4.
            r.confidence = finite_or_zero(p.confidence * 0.5f);
            rules.push_back(std::move(r));
            // The key is built from the stored copy, not the moved-from local, so its views point
            // into the vector.
            index.try_emplace(key_of(rules.back()), rules.size() - 1);
        }
    }
    // Highest confidence first. The stable sort keeps equal rules in their earlier order, so
    // count_outcome's first match stays the older rule.
    if (rules.size() >= 2)
        std::stable_sort(rules.begin(), rules.end(),
                         [](const BrainRule& a, const BrainRule& b) { return a.confidence > b.confidence; });
}

BrainKnowledge rebuild_brain(const core::DataDir& data, platform::WallClock& clock) {
    // The slow parse of every pattern runs before the lock, so replay counters never wait on it.
    std::vector<BehaviorPattern> patterns = load_patterns(data);
    std::lock_guard<std::mutex> lock(brain_mutex());
    Loaded loaded = load_checked(data);
    // The date is set even when no pattern adds a rule, so every rebuild rewrites the file.
    loaded.brain.last_updated = format_display_date(clock.local(clock.now_ms()));
    merge_patterns(loaded.brain, patterns);
    save_checked(data, loaded.brain, loaded.unreadable);
    // Returns what was meant to be saved, even when the write failed.
    return std::move(loaded.brain);
}

void record_rule_success(const core::DataDir& data, const std::string& app, const std::string& target) {
    count_outcome(data, app, target, true);
}

void record_rule_failure(const core::DataDir& data, const std::string& app, const std::string& target) {
    count_outcome(data, app, target, false);
}

}  // namespace pv::learning
