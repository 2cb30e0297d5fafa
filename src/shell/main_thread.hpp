#pragma once
// Work handed to the GTK main loop from any thread.
#include <chrono>
#include <functional>

#include "common/result.hpp"

namespace pv::shell {

// Runs the function on the main loop: at once when called there, else queued in order.
void on_main(std::function<void()> fn);
// Runs it on the main loop and waits for it, at most the time-out.
Status on_main_wait(std::function<Status()> fn, std::chrono::milliseconds timeout = std::chrono::seconds(10));
bool is_main_thread();

}  // namespace pv::shell
