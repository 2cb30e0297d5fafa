// The program as it starts for real, with one addition for the benchmark: it prints
// "answered <ms since epoch>" when the first command from a page has been answered.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "common/fatal.hpp"
#include "commands/program_desktop.hpp"
#include "core/data_dir.hpp"
#include "platform/linux/linux_platform.hpp"
#include "shell/run.hpp"

#include <X11/Xlib.h>

namespace {

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    // Must come before any other Xlib call, so that Xlib may be used from more than one thread.
    XInitThreads();
    pv::install_terminate_handler();
    // State, runtime and desktop are allocated and never freed here; exit_now ends the process
    // without unwinding them.
    auto* state = new pv::core::AppState();
    auto* runtime = new pv::Runtime();
    auto data = pv::core::DataDir::from_environment();
    auto platform = pv::platform::linux_impl::make_linux_platform(data.secret_key_path());
    auto* desktop = new pv::core::Desktop(pv::commands::program_desktop(std::move(platform), data));
    auto setup = pv::shell::program_setup(*state, *desktop, *runtime);
    auto inner = setup.command_handler;
    // Wraps the program's handler so that each request's respond first forwards the reply and
    // then, for the first reply only, prints the time.
    setup.command_handler = [inner](pv::core::Request&& request) {
        // One flag shared by every request; exchange lets exactly one reply print, even when
        // replies finish on different threads.
        static std::atomic<bool> first{true};
        auto respond = std::move(request.respond);
        request.respond = [respond](pv::core::Reply reply) {
            respond(std::move(reply));
            // Printed after respond returns, so the time includes sending the reply.
            if (first.exchange(false)) {
                std::printf("answered %lld\n", now_ms());
                std::fflush(stdout);
            }
        };
        return inner(std::move(request));
    };
    auto shell = pv::shell::Shell::build(std::move(setup));
    if (!shell) pv::fatal("error while running the application: " + shell.error());
    pv::exit_now((*shell)->run());
}
