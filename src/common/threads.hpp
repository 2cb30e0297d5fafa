#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace pv {

// Starts a detached thread with the given name (at most 15 bytes) and stack size.
// Answers false when the thread cannot be created.
bool spawn_detached(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

// Runs the body on a new thread with the given stack size and waits for it. Answers false when
// the thread cannot be created.
bool run_on_thread_and_wait(std::size_t stack_bytes, std::function<void()> body);

}  // namespace pv
