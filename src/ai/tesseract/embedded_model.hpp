#pragma once
// The English recognition model, linked into the program by the build.
#include <cstddef>
#include <string_view>

namespace pv::ai {

std::string_view embedded_english_model();

}  // namespace pv::ai
