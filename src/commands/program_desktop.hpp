#pragma once
// The program's own Desktop, built once at start by the shell and by pv-invoke.
#include "core/desktop.hpp"

namespace pv::commands {

// `platform` and `data` as given, the real text readers (each engine built on first use) and
// the peers' addresses the build names.
core::Desktop program_desktop(platform::Platform platform, core::DataDir data);

}  // namespace pv::commands
