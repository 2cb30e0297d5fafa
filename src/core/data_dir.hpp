#pragma once
// Where the data folder is and the names inside it.
#include <filesystem>
#include <functional>
#include <optional>

namespace pv::core {

// The user's profile folder; none when it cannot be found.
using ProfileDirFn = std::function<std::optional<std::filesystem::path>()>;
// Tests replace how the profile folder is found; the default reads $HOME, else the password
// database.
void set_profile_dir_fn(ProfileDirFn fn);
std::optional<std::filesystem::path> profile_dir();

// "<profile>/Parvolin" ("./Parvolin" without a profile folder), created 0700 with its parents
// on every call; a failure to create it is ignored.
std::filesystem::path data_dir();
std::filesystem::path config_path();
std::filesystem::path sessions_dir();

// The local model server's program: $LOCALAPPDATA when set (a hook kept from the Windows
// layout), otherwise $XDG_DATA_HOME (default "<profile>/.local/share"), joined with
// "Programs/Ollama/ollama". Neither creates nor checks anything.
std::filesystem::path ollama_exe_path();

}  // namespace pv::core
