#include "core/config_store.hpp"

#include <map>
#include <mutex>
#include <system_error>

#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "core/data_dir.hpp"
#include "platform/secret_protector.hpp"

namespace pv::core {

namespace fs = std::filesystem;

namespace {

// Tells a protected value from a plain one.
constexpr std::string_view kProtectedMarker = "pvsec1:";
// The most the reader takes of config.json; a longer file reads as unreadable.
constexpr std::size_t kMaxConfigFileBytes = std::size_t{16} << 20;

std::mutex g_config_mutex;

// A plain value is taken as it is. A protected value that cannot be opened (another user's or
// machine's key, a damaged key file) reads as none, without spoiling the rest of the file.
std::optional<std::string> open_secret(platform::SecretProtector& secrets, const std::string& stored) {
    if (stored.rfind(kProtectedMarker, 0) != 0) return stored;
    auto bytes = base64_decode(std::string_view(stored).substr(kProtectedMarker.size()));
    if (!bytes) return std::nullopt;
    auto plain = secrets.unprotect(*bytes);
    if (!plain || !is_valid_utf8(*plain)) return std::nullopt;
    return std::move(plain).value();
}

// Protected values that could not be opened, exactly as stored. Each is written back unchanged
// until the user gives a new value, so a read that cannot open them never loses them.
struct KeptSecrets {
    std::optional<std::string> worker_secret;
    std::map<std::string, std::string, std::less<>> api_keys;  // by connection id; the first wins
};

// An empty value carries no secret: when sealing is impossible (no usable key file) it is
// written as the plain empty text, which reads back the same, so such writes never fail.
Result<std::string> seal_secret(platform::SecretProtector& secrets, const std::string& plain) {
    auto sealed = secrets.protect(plain);
    if (!sealed) {
        if (plain.empty()) return std::string();
        return Error{sealed.error()};
    }
    return std::string(kProtectedMarker) + base64_encode(*sealed);
}

struct StoredConfig {
    bool exists = false;
    std::optional<Config> config;
    KeptSecrets kept;
};

StoredConfig read_stored(const fs::path& path, platform::SecretProtector& secrets) {
    StoredConfig out;
    std::error_code ec;
    out.exists = fs::exists(fs::symlink_status(path, ec));
    if (!out.exists) return out;
    auto text = read_store_file(path, kMaxConfigFileBytes);
    if (!text) return out;
    auto decoded = json::decode_text<Config>(*text);
    if (!decoded) return out;
    Config c = std::move(decoded).value();
    auto opened = open_secret(secrets, c.worker_secret);
    if (!opened) out.kept.worker_secret = c.worker_secret;
    c.worker_secret = opened.value_or("");
    if (c.ai_connections) {
        for (AIConnection& conn : *c.ai_connections) {
            if (!conn.api_key) continue;
            auto key = open_secret(secrets, *conn.api_key);
            if (!key) out.kept.api_keys.emplace(conn.id, *conn.api_key);
            conn.api_key = std::move(key);
        }
    }
    out.config = std::move(c);
    return out;
}

Result<std::string> serialize_with(platform::SecretProtector& secrets, const Config& config,
                                   const KeptSecrets& kept) {
    Config sealed = config;
    if (kept.worker_secret && config.worker_secret.empty()) {
        sealed.worker_secret = *kept.worker_secret;
    } else {
        auto secret = seal_secret(secrets, config.worker_secret);
        if (!secret) return Error{secret.error()};
        sealed.worker_secret = std::move(secret).value();
    }
    if (sealed.ai_connections) {
        for (AIConnection& conn : *sealed.ai_connections) {
            bool given = conn.api_key && !conn.api_key->empty();
            if (auto k = kept.api_keys.find(conn.id); !given && k != kept.api_keys.end()) {
                conn.api_key = k->second;
                continue;
            }
            if (!conn.api_key) continue;
            auto key = seal_secret(secrets, *conn.api_key);
            if (!key) return Error{key.error()};
            conn.api_key = std::move(key).value();
        }
    }
    return json::encode_pretty(sealed);
}

}  // namespace

std::optional<Config> read_config(const DataDir& data, platform::SecretProtector& secrets) {
    return read_stored(data.config_path(), secrets).config;
}

Result<std::string> serialize_config(platform::SecretProtector& secrets, const Config& config) {
    return serialize_with(secrets, config, KeptSecrets{});
}

Status write_config(const DataDir& data, platform::SecretProtector& secrets, const Config& config) {
    auto text = serialize_config(secrets, config);
    if (!text) return Error{text.error()};
    return write_file_atomic(data.config_path(), *text);
}

Status modify_config(const DataDir& data, platform::SecretProtector& secrets,
                     const std::function<bool(Config&)>& change) {
    std::lock_guard<std::mutex> g(g_config_mutex);
    const fs::path path = data.config_path();
    StoredConfig stored = read_stored(path, secrets);
    Config config = stored.config.value_or(Config{});
    if (!change(config)) return Status::success();
    // An unreadable file would be lost for good by the write: keep it aside first.
    if (stored.exists && !stored.config) keep_aside(path);
    auto text = serialize_with(secrets, config, stored.kept);
    if (!text) return Error{text.error()};
    return write_file_atomic(path, *text);
}

}  // namespace pv::core
