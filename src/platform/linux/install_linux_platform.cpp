#include "platform/linux/install_linux_platform.hpp"

#include <memory>

#include "platform/linux/accessibility_atspi.hpp"
#include "platform/linux/active_window_x11.hpp"
#include "platform/linux/clipboard_xclip.hpp"
#include "platform/linux/element_at_point_atspi.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "platform/linux/input_source_xrecord.hpp"
#include "platform/linux/own_windows_x11.hpp"
#include "platform/linux/program_runner_posix.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "platform/linux/system_info_linux.hpp"
#include "platform/linux/window_list_x11.hpp"

namespace pv::platform::linux_impl {

void install_linux_platform() {
    set_system_info(std::make_shared<LinuxSystemInfo>());
    set_screen_capture(std::make_shared<X11ScreenCapture>());
    set_input_source(std::make_shared<XRecordInputSource>());
    set_active_window(std::make_shared<X11ActiveWindow>());
    set_input_injector(std::make_shared<XTestInputInjector>());
    set_accessibility(std::make_shared<AtspiAccessibility>());
    set_window_list(std::make_shared<X11WindowList>());
    set_clipboard(std::make_shared<XclipClipboard>());
    set_program_runner(std::make_shared<PosixProgramRunner>());
}

ClickPlatform make_click_platform() {
    ClickPlatform p;
    p.elements = std::make_shared<AtspiElementAtPoint>();
    p.capture = std::make_shared<X11ScreenCapture>();
    p.own_windows = std::make_shared<X11OwnWindows>();
    return p;
}

}  // namespace pv::platform::linux_impl
