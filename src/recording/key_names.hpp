#pragma once
// Key names of the events log, by Windows virtual-key code. The name never depends on Shift or
// Caps Lock; a code without a name is "Unknown(<code in decimal>)".
#include <cstdint>
#include <string>

namespace pv::recording {

std::string key_name(std::uint32_t vk);

}  // namespace pv::recording
