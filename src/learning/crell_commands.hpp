#pragma once
#include <filesystem>
#include <string>

#include "core/command.hpp"

namespace pv::learning {

core::Reply load_crells(core::CallEnv& env);
core::Reply delete_crell(core::CallEnv& env, std::string id);

// True only for a real folder (not a link) directly inside the data folder's sessions folder, named by an
// absolute path without "." or ".." parts: the only kind of path delete_crell removes, since
// crells.json is a plain file anyone can edit.
bool is_removable_session_dir(const core::DataDir& data, const std::filesystem::path& dir);

}  // namespace pv::learning
