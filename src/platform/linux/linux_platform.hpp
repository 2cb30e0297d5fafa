#pragma once
#include <filesystem>

#include "platform/platform.hpp"

namespace pv::platform::linux_impl {

// The Linux implementation of every platform interface. The secret key file's place is the
// caller's, so it follows the same profile lookup as the data folder.
Platform make_linux_platform(std::filesystem::path secret_key_path);

}  // namespace pv::platform::linux_impl
