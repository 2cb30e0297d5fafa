/*
 * Reads and writes crells.json in the data folder root. read_list tells a missing file from an
 * unreadable or invalid one, so write_crells keeps only a bad file aside before replacing it
 * atomically. update_crells holds the unsaved list's lock across read, change and write, and puts
 * unsaved crells at the list's head.
 */
#include "learning/crells.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "common/files.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

namespace {

enum class FileState { Missing, Readable, Unreadable };

FileState read_list(const fs::path& path, std::vector<Crell>& out) {
    out.clear();
    if (!entry_exists(path)) return FileState::Missing;
    auto text = read_store_file(path, kMaxCrellsFileBytes);
    if (!text) return FileState::Unreadable;
    auto list = json::decode_text<std::vector<Crell>>(*text);
    if (!list) return FileState::Unreadable;
    out = std::move(list).value();
    return FileState::Readable;
}

}  // namespace

fs::path crells_path(const core::DataDir& data) { return data.root() / "crells.json"; }

std::vector<Crell> read_crells(const core::DataDir& data) {
    std::vector<Crell> out;
    read_list(crells_path(data), out);
    return out;
}

std::string write_crell_list(const std::vector<Crell>& crells) { return json::encode_pretty(crells); }

Status write_crells(const core::DataDir& data, const std::vector<Crell>& crells) {
    fs::path path = crells_path(data);
    std::vector<Crell> old;
    // A missing file needs no copy and a readable one is simply replaced.
    if (read_list(path, old) == FileState::Unreadable) keep_aside(path);
    Status st = write_file_atomic(path, write_crell_list(crells));
    if (st) return st;
    std::fprintf(stderr, "crells.json not written: %s\n", st.error().c_str());
    return Error{"crells.json: " + st.error()};
}

Status update_crells(const core::DataDir& data, UnsavedCrells& unsaved,
                     const std::function<void(std::vector<Crell>&)>& change) {
    // Held until return, so two updates cannot interleave their read and write or both take the
    // unsaved crells.
    auto held = unsaved.list.lock();
    const std::vector<Crell> stored = read_crells(data);
    // Views into `stored`, which outlives the map; matching compares whole crells, so an unsaved
    // crell sharing a stored id but differing elsewhere still counts as unsaved.
    std::unordered_multimap<std::string_view, const Crell*> stored_by_id;
    for (const Crell& c : stored) stored_by_id.emplace(c.id, &c);
    auto is_stored = [&](const Crell& c) {
        auto [from, to] = stored_by_id.equal_range(c.id);
        return std::any_of(from, to, [&](const auto& entry) { return *entry.second == c; });
    };
    std::vector<Crell> list;
    list.reserve(held->size() + stored.size() + 1);
    // One that reached the file after all (another process wrote it) is not listed twice.
    for (const Crell& c : *held)
        if (!is_stored(c)) list.push_back(c);
    list.insert(list.end(), stored.begin(), stored.end());
    change(list);
    Status st = write_crells(data, list);
    held->clear();
    if (!st) {
        for (const Crell& c : list)
            if (!is_stored(c)) held->push_back(c);
    }
    return st;
}

std::string serialize_crell(const Crell& crell) { return json::encode_compact(crell); }

}  // namespace pv::learning
