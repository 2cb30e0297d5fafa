#pragma once

namespace pv::shell {

// The program's whole life: state, shell, context, windows, the set-up step and the loop.
// Never returns: the process ends with the loop's exit code or through a fatal error.
[[noreturn]] void run();

}  // namespace pv::shell
