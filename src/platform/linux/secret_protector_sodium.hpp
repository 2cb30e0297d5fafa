#pragma once
// Secrets sealed with libsodium's secretbox under a per-user key that lives outside the data
// folder (0600 in a 0700 folder), so a copied data folder cannot be opened elsewhere.
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/secret_protector.hpp"

namespace pv::platform::linux_impl {

class SodiumSecretProtector final : public SecretProtector {
public:
    // The key file of the program's data folder (DataDir::secret_key_path).
    explicit SodiumSecretProtector(std::filesystem::path key_file);
    Result<std::string> protect(std::string_view plain) override;
    Result<std::string> unprotect(std::string_view protected_bytes) override;

private:
    Result<std::string> key(bool create);
    std::filesystem::path key_file_;
    std::mutex mutex_;
};

}  // namespace pv::platform::linux_impl
