#pragma once
// The mouse's buttons, as observed and as injected.

namespace pv::platform {

enum class MouseButton { Left, Right, Middle, X1, X2 };

}  // namespace pv::platform
