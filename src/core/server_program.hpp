#pragma once
// Whether the local model server's program is installed, and which file to run: the one
// answer the set-up check, the installation and the model download all go by.
#include <filesystem>
#include <optional>
#include <string_view>

namespace pv::core {

// A regular file we may execute, links followed to the end (a dangling link, a folder or a
// file without the executable bit is none).
bool is_executable_file(const std::filesystem::path& path);

// The program at program_path when that is an executable file, else an executable file named
// "ollama" in an absolute folder of the search path (a colon-separated list).
std::optional<std::filesystem::path> find_server_program(const std::filesystem::path& program_path,
                                                         std::string_view search_path);

}  // namespace pv::core
