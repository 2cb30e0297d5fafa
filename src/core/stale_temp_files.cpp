/*
 * Sweeps leftover temporary files at start from the data folder, the patterns folder, the secret
 * key's folder and each session subfolder.
 */
#include "core/stale_temp_files.hpp"

#include <system_error>

#include "common/files.hpp"
#include "core/data_dir.hpp"

namespace pv::core {

namespace fs = std::filesystem;

void remove_stale_store_temp_files(const DataDir& data) {
    fs::path root = data.root();
    remove_stale_temp_files(root);
    remove_stale_temp_files(root / "patterns");
    remove_stale_temp_files(data.secret_key_path().parent_path());
    std::error_code ec;
    fs::directory_iterator it(data.sessions_dir(), ec);
    if (ec) return;
    // A failed step ends the walk rather than retrying the same entry. symlink_status keeps linked
    // folders out of the sweep.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) remove_stale_temp_files(it->path());
    }
}

}  // namespace pv::core
