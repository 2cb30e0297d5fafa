#include "platform/secret_protector.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

// Used when nothing was installed: refuses, so a secret is never stored in the clear.
class NoProtector final : public SecretProtector {
public:
    Result<std::string> protect(std::string_view) override {
        return Error{"no secret protection is available"};
    }
    Result<std::string> unprotect(std::string_view) override {
        return Error{"no secret protection is available"};
    }
};

Installed<SecretProtector, NoProtector> g_protector;
}  // namespace

std::shared_ptr<SecretProtector> no_secret_protector() { return std::make_shared<NoProtector>(); }

SecretProtector& secret_protector() { return *g_protector.get(); }

void set_secret_protector(std::shared_ptr<SecretProtector> p) { g_protector.set(std::move(p)); }

}  // namespace pv::platform
