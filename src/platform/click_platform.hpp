#pragma once
// What the recorder's event writer needs of the desktop: the window on top at a press, names
// under the pointer, crops of the screen, the program's own windows and the room left for
// crops. Any part may be missing; then that work is skipped (without `free_space` crops are
// always kept).
#include <memory>

#include "platform/element_at_point.hpp"
#include "platform/free_space.hpp"
#include "platform/own_windows.hpp"
#include "platform/screen_capture.hpp"
#include "platform/window_stack.hpp"

namespace pv::platform {

struct ClickPlatform {
    std::shared_ptr<ElementAtPoint> elements;
    std::shared_ptr<ScreenCapture> capture;  // its own connection: crops do not wait on frames
    std::shared_ptr<OwnWindows> own_windows;
    std::shared_ptr<WindowStack> stack;
    std::shared_ptr<FreeSpace> free_space;
};

}  // namespace pv::platform
