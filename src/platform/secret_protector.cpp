#include "platform/secret_protector.hpp"

#include <mutex>
#include <utility>

namespace pv::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<SecretProtector> g_protector;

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
}  // namespace

SecretProtector& secret_protector() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_protector) g_protector = std::make_shared<NoProtector>();
    return *g_protector;
}

void set_secret_protector(std::shared_ptr<SecretProtector> p) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_protector = std::move(p);
}

}  // namespace pv::platform
