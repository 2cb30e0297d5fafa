#pragma once
// Secrets sealed with libsodium's secretbox under a per-user key that lives outside the data
// folder ($XDG_CONFIG_HOME/parvolin/secret.key, 0600 in a 0700 folder), so a copied data
// folder cannot be opened elsewhere.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/secret_protector.hpp"

namespace pv::platform::linux_impl {

class SodiumSecretProtector final : public SecretProtector {
public:
    // Without a path, the key file's default place.
    explicit SodiumSecretProtector(std::optional<std::filesystem::path> key_file = std::nullopt);
    Result<std::string> protect(std::string_view plain) override;
    Result<std::string> unprotect(std::string_view protected_bytes) override;

private:
    Result<std::string> key(bool create);
    std::optional<std::filesystem::path> key_file_;
    std::mutex mutex_;
};

std::filesystem::path default_secret_key_path();

}  // namespace pv::platform::linux_impl
