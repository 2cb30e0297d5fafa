#pragma once
#include "platform/click_platform.hpp"

namespace pv::platform::linux_impl {

// Installs the Linux implementation of every platform interface that is still process-wide.
// Secrets are not among them: the Desktop's platform carries the protector of its data folder.
void install_linux_platform();

// The recorder's event writer's parts, each with a connection of its own.
ClickPlatform make_click_platform();

}  // namespace pv::platform::linux_impl
