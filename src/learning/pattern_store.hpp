#pragma once
// The pattern store: one JSON file per pattern in "<data folder>/patterns". The folder is the
// store; every read lists and parses it anew.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.hpp"
#include "common/result.hpp"
#include "core/data_dir.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::learning {

// The most a reader takes of a pattern file (real ones are kilobytes); a longer one reads as
// unreadable.
inline constexpr std::size_t kMaxPatternFileBytes = std::size_t{64} << 20;

// Reads a pattern file of the store: no link followed, no blocking on a special file, at most
// kMaxPatternFileBytes. The error is the operating system's text.
Result<std::string> read_pattern_file(const std::filesystem::path& path);

// "<data folder>/patterns", created with its parents on every call (failures ignored).
std::filesystem::path patterns_dir(const core::DataDir& data);

// The file of a pattern id, or none when the id holds "/", "\", ":" or NUL (an id like that
// could name a file outside the folder, or be cut short by the system call).
std::optional<std::filesystem::path> pattern_file_path(const core::DataDir& data, std::string_view id);

// Every readable pattern, in file-name order so that "first" and "last" mean the same on
// every machine. Unreadable files are left out; never an error.
std::vector<BehaviorPattern> load_patterns(const core::DataDir& data);
// The same for one folder (the store, or the working folder as the store's fallback).
std::optional<std::vector<BehaviorPattern>> load_patterns_from(const std::filesystem::path& dir);

// True when the file name's extension (text after the last ".", none when that dot is the
// first character) is exactly "json".
bool has_json_extension(std::string_view file_name);

// Something (file, folder, link, dangling link) is at the path.
bool entry_exists(const std::filesystem::path& path);

}  // namespace pv::learning
