#pragma once

namespace pv::platform::linux_impl {

// Installs the Linux implementation of every platform interface.
void install_linux_platform();

}  // namespace pv::platform::linux_impl
