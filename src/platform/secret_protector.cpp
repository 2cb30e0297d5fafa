#include "platform/secret_protector.hpp"

#include <memory>

namespace pv::platform {

namespace {

// A desktop without protection refuses, so a secret is never stored in the clear.
class NoProtector final : public SecretProtector {
public:
    Result<std::string> protect(std::string_view) override {
        return Error{"no secret protection is available"};
    }
    Result<std::string> unprotect(std::string_view) override {
        return Error{"no secret protection is available"};
    }
};

}  // namespace

std::shared_ptr<SecretProtector> no_secret_protector() { return std::make_shared<NoProtector>(); }

}  // namespace pv::platform
