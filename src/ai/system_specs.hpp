#pragma once
// The system survey: memory and free disk space, and the local models the memory can carry.
#include <cstdint>
#include <string>

#include "core/command.hpp"
#include "platform/system_info.hpp"

namespace pv::ai {

// Whole GiB (2^30 bytes), rounded down.
constexpr std::uint64_t whole_gib(std::uint64_t bytes) { return bytes >> 30; }

struct ModelRecommendation {
    const char* model;
    const char* reason;
    const char* vision_model;
};

// The row of the recommendation table for a memory size in whole GiB.
ModelRecommendation recommend_models(std::uint64_t ram_gb);

struct SystemSpecs {
    std::uint64_t disk_gb = 0;
    std::string os;
    std::uint64_t ram_gb = 0;
    std::string recommended_model;
    std::string recommended_reason;
    std::string vision_model;
};

// Total memory in whole GiB, 0 when it cannot be read.
std::uint64_t ram_gb(platform::SystemInfo& info);
// Measures afresh; never fails.
SystemSpecs survey_system(platform::SystemInfo& info);
// The reply: one object, keys in alphabetical order.
std::string system_specs_json(const SystemSpecs& specs);

core::Reply get_system_specs(core::CallEnv& env);

}  // namespace pv::ai
