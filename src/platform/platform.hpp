#pragma once
// Every platform interface the logic uses, in one struct: the program fills it with the
// machine's implementations once at start, tests with fakes. A part left as it is answers as a
// desktop without that facility does (no screens, no windows, nothing found, nothing run).
#include <memory>

#include "platform/accessibility.hpp"
#include "platform/active_window.hpp"
#include "platform/click_platform.hpp"
#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/input_injector.hpp"
#include "platform/input_source.hpp"
#include "platform/program_runner.hpp"
#include "platform/screen_capture.hpp"
#include "platform/secret_protector.hpp"
#include "platform/system_info.hpp"
#include "platform/wall_clock.hpp"
#include "platform/window_list.hpp"

namespace pv::platform {

struct Platform {
    std::shared_ptr<ScreenCapture> screens = no_screen_capture();
    std::shared_ptr<InputSource> input_source = no_input_source();
    std::shared_ptr<ActiveWindow> active_window = no_active_window();
    std::shared_ptr<InputInjector> input = no_input_injector();
    std::shared_ptr<Accessibility> accessibility = no_accessibility();
    std::shared_ptr<WindowList> windows = no_window_list();
    std::shared_ptr<Clipboard> clipboard = no_clipboard();
    std::shared_ptr<ProgramRunner> programs = no_program_runner();
    std::shared_ptr<SecretProtector> secrets = no_secret_protector();
    std::shared_ptr<SystemInfo> system = no_system_info();
    // The recorder's event writer's parts, each on a connection of its own; any may be missing.
    ClickPlatform click;
    std::shared_ptr<Clock> clock = make_steady_clock();
    std::shared_ptr<WallClock> wall_clock = make_system_wall_clock();
};

}  // namespace pv::platform
