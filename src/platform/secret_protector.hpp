#pragma once
// Per-user protection of stored secrets.
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv::platform {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected bytes of the plain text.
    virtual Result<std::string> protect(std::string_view plain) = 0;
    // The plain text of protected bytes; an error when they cannot be opened (another user's
    // or another machine's key).
    virtual Result<std::string> unprotect(std::string_view protected_bytes) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<SecretProtector> no_secret_protector();

}  // namespace pv::platform
