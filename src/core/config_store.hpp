#pragma once
// config.json: the Config record and its commands.
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
#include "common/result.hpp"
#include "core/data_dir.hpp"

namespace pv::platform {
class SecretProtector;
}  // namespace pv::platform

namespace pv::core {

struct AIConnection {
    std::string id;
    std::string name;
    std::string provider;
    std::string model;
    std::optional<std::string> api_key;
    bool enabled = false;
};

struct Config {
    std::string worker_url;
    std::string worker_secret;
    std::optional<std::string> install_id;
    std::optional<bool> analytics_enabled;
    std::optional<std::vector<AIConnection>> ai_connections;
    std::optional<bool> setup_complete;
};

// Each call names the data folder whose config.json it means and the protector that seals and
// opens its secrets (the Desktop's, in the program).

// The stored Config with its secrets in plain text, or none when config.json is missing,
// unreadable or invalid. Never an error.
std::optional<Config> read_config(const DataDir& data, platform::SecretProtector& secrets);
// Replaces config.json whole (secrets protected).
Status write_config(const DataDir& data, platform::SecretProtector& secrets, const Config& config);
// The pretty text of config.json, secrets protected.
Result<std::string> serialize_config(platform::SecretProtector& secrets, const Config& config);

// One whole read-change-write of config.json under the process-wide configuration lock:
// starts from the stored Config (or the default one, keeping an unreadable file aside first),
// applies the change and writes the file. The change may decline to write by answering false.
Status modify_config(const DataDir& data, platform::SecretProtector& secrets,
                     const std::function<bool(Config&)>& change);

}  // namespace pv::core

template <>
struct pv::json::Record<pv::core::AIConnection> {
    static constexpr const char* name = "AIConnection";
    static auto fields() {
        using R = pv::core::AIConnection;
        return std::tuple{field("id", &R::id),         field("name", &R::name),
                          field("provider", &R::provider), field("model", &R::model),
                          field("api_key", &R::api_key), field("enabled", &R::enabled)};
    }
};

template <>
struct pv::json::Record<pv::core::Config> {
    static constexpr const char* name = "Config";
    static auto fields() {
        using R = pv::core::Config;
        return std::tuple{field("worker_url", &R::worker_url),
                          field("worker_secret", &R::worker_secret),
                          field("install_id", &R::install_id),
                          field("analytics_enabled", &R::analytics_enabled),
                          field("ai_connections", &R::ai_connections),
                          field("setup_complete", &R::setup_complete)};
    }
};
