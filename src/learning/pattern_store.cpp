#include "learning/pattern_store.hpp"

#include <algorithm>
#include <system_error>

#include "common/files.hpp"
#include "common/folder_listing.hpp"
#include "common/text.hpp"
#include "learning/fast_pattern_reader.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

fs::path patterns_dir(const core::DataDir& data) {
    fs::path dir = data.root() / "patterns";
    create_private_dirs(dir);
    return dir;
}

std::optional<fs::path> pattern_file_path(const core::DataDir& data, std::string_view id) {
    if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return std::nullopt;
    return patterns_dir(data) / (std::string(id) + ".json");
}

Result<std::string> read_pattern_file(const fs::path& path) {
    return read_file_no_follow(path, kMaxPatternFileBytes);
}

bool has_json_extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "json";
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    auto type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

std::optional<std::vector<BehaviorPattern>> load_patterns_from(const fs::path& dir) {
    auto names = list_folder_names(dir);
    if (!names) return std::nullopt;
    std::vector<std::pair<std::string, fs::path>> files;
    for (std::string& name : *names) {
        if (!has_json_extension(name)) continue;
        fs::path path = dir / name;
        std::error_code type_ec;
        if (fs::is_directory(path, type_ec)) continue;
        files.emplace_back(std::move(name), std::move(path));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<BehaviorPattern> out;
    out.reserve(files.size());
    for (const auto& [name, path] : files) {
        auto text = read_pattern_file(path);
        if (!text) continue;
        if (auto pattern = read_pattern_fast(*text)) out.push_back(std::move(*pattern));
    }
    return out;
}

std::vector<BehaviorPattern> load_patterns(const core::DataDir& data) {
    if (auto list = load_patterns_from(patterns_dir(data))) return std::move(*list);
    // The store cannot be listed: the working folder stands in for it, as the store's readers
    // have always done.
    if (auto list = load_patterns_from(fs::path("."))) return std::move(*list);
    return {};
}

}  // namespace pv::learning
