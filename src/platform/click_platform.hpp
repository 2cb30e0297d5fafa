#pragma once
// What the recorder's event writer needs of the desktop: names under the pointer, crops of the
// screen and the program's own windows. Any part may be missing; then that work is skipped.
#include <memory>

#include "platform/element_at_point.hpp"
#include "platform/own_windows.hpp"
#include "platform/screen_capture.hpp"

namespace pv::platform {

struct ClickPlatform {
    std::shared_ptr<ElementAtPoint> elements;
    std::shared_ptr<ScreenCapture> capture;  // its own connection: crops do not wait on frames
    std::shared_ptr<OwnWindows> own_windows;
};

}  // namespace pv::platform
