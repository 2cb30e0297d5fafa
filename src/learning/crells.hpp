#pragma once
// Saved recordings: crells.json in the data folder, newest first.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
#include "common/locked.hpp"
#include "common/result.hpp"
#include "core/data_dir.hpp"

namespace pv::learning {

struct Crell {
    std::string id;
    std::string title;
    std::string date;  // "%d %b %Y, %H:%M"
    std::uint64_t screenshots_count = 0;
    std::string session_dir;

    bool operator==(const Crell&) const = default;
};

// The most the reader takes of crells.json; a longer file reads as unreadable.
inline constexpr std::size_t kMaxCrellsFileBytes = std::size_t{256} << 20;
std::filesystem::path crells_path(const core::DataDir& data);

// The stored list; missing, unreadable or invalid reads as empty (never an error).
std::vector<Crell> read_crells(const core::DataDir& data);
// Replaces crells.json with the list (pretty, atomically). A file that was there but could not
// be read is first kept aside, so a bad file never turns into an empty list silently. The
// error ("crells.json: No space left on device") is also printed on standard error.
Status write_crells(const core::DataDir& data, const std::vector<Crell>& crells);

// Crells of stopped recordings that crells.json could not take (a full disk), newest first and
// newer than every stored one. They live as long as the program; every later write of the list
// puts them at its head, so such a recording is listed once the list can be written again.
struct UnsavedCrells {
    Locked<std::vector<Crell>> list;
};

// Reads the list, puts the unsaved crells at its head, lets `change` change it and writes it.
// Written, nothing stays unsaved; not written, every crell of the changed list that the file
// does not hold stays unsaved (a new one included), and the write's error is answered.
Status update_crells(const core::DataDir& data, UnsavedCrells& unsaved,
                     const std::function<void(std::vector<Crell>&)>& change);
// The compact form sent to the pages.
std::string serialize_crell(const Crell& crell);
// The file form of a list.
std::string write_crell_list(const std::vector<Crell>& crells);

}  // namespace pv::learning

template <>
struct pv::json::Record<pv::learning::Crell> {
    static constexpr const char* name = "Crell";
    static auto fields() {
        using C = pv::learning::Crell;
        return std::tuple{field("id", &C::id), field("title", &C::title), field("date", &C::date),
                          field("screenshots_count", &C::screenshots_count),
                          field("session_dir", &C::session_dir)};
    }
};
