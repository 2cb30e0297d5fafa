#include "platform/linux/install_linux_platform.hpp"

#include <memory>

#include "platform/linux/secret_protector_sodium.hpp"
#include "platform/linux/system_info_linux.hpp"
#include "platform/secret_protector.hpp"

namespace pv::platform::linux_impl {

void install_linux_platform() {
    set_secret_protector(std::make_shared<SodiumSecretProtector>());
    set_system_info(std::make_shared<LinuxSystemInfo>());
}

}  // namespace pv::platform::linux_impl
