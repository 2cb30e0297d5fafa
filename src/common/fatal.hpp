#pragma once
#include <string_view>

namespace pv {

// Prints the message to standard error and ends the whole process at once, on whatever
// thread: no unwinding, no destructors, no atexit handlers (detached threads may still run).
[[noreturn]] void fatal(std::string_view message, int exit_code = 101);

// Ends the process with the code after flushing the standard streams; nothing else runs.
[[noreturn]] void exit_now(int exit_code);

// Routes uncaught exceptions to fatal() so that none is swallowed silently.
void install_terminate_handler();

}  // namespace pv
