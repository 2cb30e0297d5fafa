#pragma once
#include <string>

namespace pv::shell {

// 16 bytes from the system's secure random source as 20 Z85 characters; drawn once per run and
// never stored, logged or shown.
std::string new_invoke_key();

}  // namespace pv::shell
