/*
 * Measures total memory and the largest free space on any volume, then picks a text model and a
 * vision model from the memory size in whole GiB. get_system_specs runs a fresh survey on each
 * call and replies with the result as one JSON object.
 */
#include "ai/system_specs.hpp"

#include <algorithm>

#include "common/json.hpp"

namespace pv::ai {

// The thresholds are tested from the largest down. For example, 24 GiB fails the 32 test and gets
// the 16 GiB row, while 0 (memory unreadable) gets the last row.
ModelRecommendation recommend_models(std::uint64_t ram_gb) {
    if (ram_gb >= 32) {
        return {"llama3.3:70b", "Most powerful \u2014 great for 32GB+ RAM", "llava:13b"};
    }
    if (ram_gb >= 16) return {"llama3.3:8b", "Best balance for 16GB RAM", "llava:7b"};
    if (ram_gb >= 8) return {"phi4-mini", "Good for 8GB RAM", "llava:7b"};
    return {"qwen3.5:0.8b", "Lightweight \u2014 works on any PC", "moondream"};
}

std::uint64_t ram_gb(platform::SystemInfo& info) {
    return whole_gib(info.total_memory_bytes().value_or(0));
}

SystemSpecs survey_system(platform::SystemInfo& info) {
    SystemSpecs s;
    // disk_gb is the largest free space of any single volume, not a sum. Volumes of zero size are
    // skipped, so it stays 0 when no volume reports a size.
    for (const auto& v : info.volumes()) {
        if (v.total_bytes == 0) continue;
        s.disk_gb = std::max(s.disk_gb, whole_gib(v.free_bytes));
    }
    // Any family other than Windows is reported as "linux".
    s.os = info.family() == platform::OsFamily::Windows ? "windows" : "linux";
    s.ram_gb = ram_gb(info);
    auto rec = recommend_models(s.ram_gb);
    s.recommended_model = rec.model;
    s.recommended_reason = rec.reason;
    s.vision_model = rec.vision_model;
    return s;
}

std::string system_specs_json(const SystemSpecs& s) {
    auto v = json::Value::object();
    v.set("disk_gb", json::Value::from_u64(s.disk_gb));
    v.set("os", json::Value::from_string(s.os));
    v.set("ram_gb", json::Value::from_u64(s.ram_gb));
    v.set("recommended_model", json::Value::from_string(s.recommended_model));
    v.set("recommended_reason", json::Value::from_string(s.recommended_reason));
    v.set("vision_model", json::Value::from_string(s.vision_model));
    return json::to_map_reply(v);
}

core::Reply get_system_specs(core::CallEnv& env) {
    return system_specs_json(survey_system(*env.desktop.platform.system));
}

}  // namespace pv::ai
