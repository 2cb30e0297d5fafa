/*
 * Ends the process at once with _exit after flushing stdout, and routes uncaught exceptions to
 * fatal with their message.
 */
#include "common/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

namespace pv {

void exit_now(int exit_code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exit_code);
}

void fatal(std::string_view message, int exit_code) {
    std::string line(message);
    line += '\n';
    std::fflush(stdout);
    // One raw write to descriptor 2 skips stderr's stdio buffer, which _exit would never flush.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(exit_code);
}

void install_terminate_handler() {
    std::set_terminate([] {
        std::string what = "unexpected error";
        // Only std::exception types add their what() text; anything else keeps the plain message.
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what += ": ";
                what += ex.what();
            } catch (...) {
            }
        }
        fatal(what);
    });
}

}  // namespace pv
