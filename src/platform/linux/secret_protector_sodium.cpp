#include "platform/linux/secret_protector_sodium.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.hpp"

namespace pv::platform::linux_impl {

namespace fs = std::filesystem;

fs::path default_secret_key_path() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".config";
    } else {
        base = fs::path(".config");
    }
    return base / "parvolin" / "secret.key";
}

SodiumSecretProtector::SodiumSecretProtector(std::optional<fs::path> key_file)
    : key_file_(std::move(key_file)) {
    if (sodium_init() < 0) {
        // Without libsodium nothing can be sealed; every call then answers an error.
    }
}

Result<std::string> SodiumSecretProtector::key(bool create) {
    std::lock_guard<std::mutex> g(mutex_);
    fs::path path = key_file_.value_or(default_secret_key_path());
    if (auto existing = read_file(path)) {
        if (existing->size() != crypto_secretbox_KEYBYTES) return Error{"the secret key file is damaged"};
        return std::move(*existing);
    }
    if (!create) return Error{"no secret key file"};
    create_private_dirs(path.parent_path());
    std::string k(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(k.data(), k.size());
    // O_EXCL: when another process made the key first, use that one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            if (auto existing = read_file(path); existing && existing->size() == crypto_secretbox_KEYBYTES)
                return std::move(*existing);
        }
        return Error{"cannot create the secret key file: " + os_error_text(errno)};
    }
    bool ok = ::write(fd, k.data(), k.size()) == static_cast<ssize_t>(k.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return Error{"cannot write the secret key file"};
    }
    return k;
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
