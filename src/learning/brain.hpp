#pragma once
// The brain: rules distilled from every step of every stored pattern, in brain.json.
//
// brain.json has three writers in the process (the post-processing rebuild, build_brain and the
// replay's rule counters); each holds one process-wide lock across its whole load-change-save.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
#include "core/data_dir.hpp"
#include "learning/behavior_pattern.hpp"
#include "platform/wall_clock.hpp"

namespace pv::learning {

struct BrainRule {
    std::string trigger_app;
    std::vector<std::string> trigger_labels;
    std::string action_type;
    std::optional<std::string> action_target;
    std::optional<std::string> typed_text;
    std::uint32_t success_count = 0;
    std::uint32_t fail_count = 0;
    float confidence = 0;

    bool operator==(const BrainRule&) const = default;
};

struct BrainKnowledge {
    std::vector<BrainRule> rules;
    std::uint32_t total_replays = 0;
    std::string last_updated;  // "%d %b %Y, %H:%M"; empty in the default

    bool operator==(const BrainKnowledge&) const = default;
};

// The most the reader takes of brain.json; a longer file reads as unreadable.
inline constexpr std::size_t kMaxBrainFileBytes = std::size_t{256} << 20;
std::filesystem::path brain_path(const core::DataDir& data);
// The stored brain; the empty default when it is missing or cannot be read.
BrainKnowledge load_brain(const core::DataDir& data);
// Replaces brain.json (pretty, atomically); failures ignored. An unreadable file is kept aside
// first.
void save_brain(const core::DataDir& data, const BrainKnowledge& brain);
std::string write_brain(const BrainKnowledge& brain);

// Merges every stored pattern into the stored brain, saves it and gives what it meant to save.
BrainKnowledge rebuild_brain(const core::DataDir& data, platform::WallClock& clock);
// The pure merge of rebuild_brain: the patterns into the brain, then the stable sort.
void merge_patterns(BrainKnowledge& brain, const std::vector<BehaviorPattern>& patterns);

// A replay's outcome on the first click rule of the application with that target.
void record_rule_success(const core::DataDir& data, const std::string& app, const std::string& target);
void record_rule_failure(const core::DataDir& data, const std::string& app, const std::string& target);

}  // namespace pv::learning

template <>
struct pv::json::Record<pv::learning::BrainRule> {
    static constexpr const char* name = "BrainRule";
    static auto fields() {
        using R = pv::learning::BrainRule;
        return std::tuple{field("trigger_app", &R::trigger_app),
                          field("trigger_labels", &R::trigger_labels),
                          field("action_type", &R::action_type),
                          field("action_target", &R::action_target),
                          field("typed_text", &R::typed_text),
                          field("success_count", &R::success_count),
                          field("fail_count", &R::fail_count),
                          field("confidence", &R::confidence)};
    }
};

template <>
struct pv::json::Record<pv::learning::BrainKnowledge> {
    static constexpr const char* name = "BrainKnowledge";
    static auto fields() {
        using B = pv::learning::BrainKnowledge;
        return std::tuple{field("rules", &B::rules), field("total_replays", &B::total_replays),
                          field("last_updated", &B::last_updated)};
    }
};
