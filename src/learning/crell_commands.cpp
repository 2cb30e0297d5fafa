#include "learning/crell_commands.hpp"

#include <algorithm>
#include <system_error>

#include "learning/crells.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

bool is_removable_session_dir(const core::DataDir& data, const fs::path& dir) {
    // The system would cut the path at a NUL and remove what the shorter path names.
    if (dir.native().find('\0') != std::string::npos) return false;
    if (!dir.is_absolute() || dir.filename().empty()) return false;
    for (const fs::path& part : dir) {
        if (part == "." || part == "..") return false;
    }
    std::error_code ec;
    fs::path sessions = fs::canonical(data.sessions_dir(), ec);
    if (ec) return false;
    fs::path parent = fs::weakly_canonical(dir.parent_path(), ec);
    if (ec || parent != sessions) return false;
    return fs::symlink_status(dir, ec).type() == fs::file_type::directory;
}

core::Reply load_crells(core::CallEnv& env) { return json::encode_compact(read_crells(env.desktop.data)); }

core::Reply delete_crell(core::CallEnv& env, std::string id) {
    const core::DataDir& data = env.desktop.data;
    // The list with the crells a stop could not store at its head: a write that works lists
    // them too. A failed write is no error here.
    (void)update_crells(data, *env.state.unsaved_crells.get(), [&](std::vector<Crell>& crells) {
        auto first = std::find_if(crells.begin(), crells.end(), [&](const Crell& c) { return c.id == id; });
        if (first != crells.end()) {
            fs::path dir(first->session_dir);
            if (is_removable_session_dir(data, dir)) {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        }
        std::erase_if(crells, [&](const Crell& c) { return c.id == id; });
    });
    return core::reply_null();
}

}  // namespace pv::learning
