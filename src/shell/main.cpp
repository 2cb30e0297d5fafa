#include <csignal>

#include "common/fatal.hpp"
#include "commands/program_desktop.hpp"
#include "core/data_dir.hpp"
#include "platform/linux/linux_platform.hpp"
#include "shell/run.hpp"

// Last: Xlib's macros (Status, None) would clash with the names above.
#include <X11/Xlib.h>

int main() {
    // Capture, the input hooks and the window tracker use Xlib off the main thread.
    XInitThreads();
    pv::install_terminate_handler();
    // A peer that hangs up must give an error on the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    auto data = pv::core::DataDir::from_environment();
    auto platform = pv::platform::linux_impl::make_linux_platform(data.secret_key_path());
    pv::shell::run(pv::commands::program_desktop(std::move(platform), std::move(data)));
}
