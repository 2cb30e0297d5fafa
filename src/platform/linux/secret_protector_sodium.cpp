#include "platform/linux/secret_protector_sodium.hpp"

#include <sodium.h>

#include <system_error>

#include "common/files.hpp"

namespace pv::platform::linux_impl {

namespace fs = std::filesystem;

SodiumSecretProtector::SodiumSecretProtector(fs::path key_file) : key_file_(std::move(key_file)) {
    if (sodium_init() < 0) {
        // Without libsodium nothing can be sealed; every call then answers an error.
    }
}

namespace {

// The key in the file, or an error that says what is wrong with which file; `missing` tells
// that there is no file at all.
Result<std::string> read_key(const fs::path& path, bool& missing) {
    missing = false;
    auto bytes = read_file_or_error(path);
    if (!bytes) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) {
            missing = true;
            return Error{"no secret key file at " + path.string()};
        }
        return Error{"the secret key file " + path.string() + " cannot be read: " + bytes.error()};
    }
    if (bytes->size() != crypto_secretbox_KEYBYTES)
        return Error{"the secret key file " + path.string() + " is damaged: it holds " +
                     std::to_string(bytes->size()) + " bytes instead of " +
                     std::to_string(crypto_secretbox_KEYBYTES)};
    return std::move(bytes).value();
}

}  // namespace

Result<std::string> SodiumSecretProtector::key(bool create) {
    std::lock_guard<std::mutex> g(mutex_);
    const fs::path& path = key_file_;
    bool missing = false;
    auto existing = read_key(path, missing);
    if (existing || !missing || !create) return existing;
    create_private_dirs(path.parent_path());
    std::string k(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(k.data(), k.size());
    // Made whole beside it and moved into place without replacing: a key file is never seen
    // half written, and when another process made one first, that one is used.
    Status made = create_new_file(path, k);
    sodium_memzero(k.data(), k.size());
    std::error_code ec;
    if (!made && !fs::exists(fs::symlink_status(path, ec)))
        return Error{"cannot create the secret key file " + path.string() + ": " + made.error()};
    return read_key(path, missing);
}

Result<std::string> SodiumSecretProtector::protect(std::string_view plain) {
    auto k = key(true);
    if (!k) return Error{k.error()};
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(k->data()));
    return out;
}

Result<std::string> SodiumSecretProtector::unprotect(std::string_view sealed) {
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return Error{"the protected value is too short"};
    auto k = key(false);
    if (!k) return Error{k.error()};
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k->data())) != 0)
        return Error{"the protected value cannot be opened with this user's key"};
    return plain;
}

}  // namespace pv::platform::linux_impl
