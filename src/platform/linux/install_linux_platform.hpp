#pragma once
#include <filesystem>
#include <functional>

#include "platform/click_platform.hpp"

namespace pv::platform::linux_impl {

// Installs the Linux implementation of every platform interface. The secret key file's place
// is the caller's, so it follows the same profile lookup as the data folder.
void install_linux_platform(std::function<std::filesystem::path()> secret_key_path);

// The recorder's event writer's parts, each with a connection of its own.
ClickPlatform make_click_platform();

}  // namespace pv::platform::linux_impl
