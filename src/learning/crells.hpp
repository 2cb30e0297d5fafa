#pragma once
// Saved recordings: crells.json in the data folder, newest first.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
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
// be read is first kept aside, so a bad file never turns into an empty list silently.
// Failures are ignored.
void write_crells(const core::DataDir& data, const std::vector<Crell>& crells);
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
