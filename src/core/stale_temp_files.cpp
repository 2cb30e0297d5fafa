#include "core/stale_temp_files.hpp"

#include <system_error>

#include "common/files.hpp"
#include "core/data_dir.hpp"

namespace pv::core {

namespace fs = std::filesystem;

void remove_stale_store_temp_files() {
    fs::path data = data_dir();
    remove_stale_temp_files(data);
    remove_stale_temp_files(data / "patterns");
    remove_stale_temp_files(secret_key_path().parent_path());
    std::error_code ec;
    fs::directory_iterator it(sessions_dir(), ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) remove_stale_temp_files(it->path());
    }
}

}  // namespace pv::core
