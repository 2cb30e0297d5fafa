/*
 * Declares the two brain command handlers, each turning a call environment into a reply.
 */
#pragma once
#include "core/command.hpp"

namespace pv::learning {

core::Reply build_brain(core::CallEnv& env);
core::Reply get_brain_stats(core::CallEnv& env);

}  // namespace pv::learning
