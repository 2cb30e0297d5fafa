/*
 * Builds a DataDir from the process environment and derives every path from it. The profile folder
 * comes from $HOME, else the password database, and the XDG folders are taken only when absolute.
 * Each path under root() creates the data folder on the way, so config_path and sessions_dir touch
 * the disk. secret_key_path and ollama_exe_path only compute.
 */
#include "core/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/files.hpp"

namespace pv::core {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home_profile_dir() {
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    // getpwuid_r puts the entry's strings into this scratch room. A failed call or an absent entry
    // gives none.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    // A relative value is ignored: XDG_CONFIG_HOME=cfg gives none, so secret_key_path falls back
    // to "<profile>/.config".
    if (v && v[0] == '/') return fs::path(v);
    return std::nullopt;
}
}  // namespace

DataDir DataDir::from_environment() {
    return DataDir{home_profile_dir(), absolute_env("XDG_CONFIG_HOME"), absolute_env("XDG_DATA_HOME")};
}

DataDir DataDir::under(fs::path profile) { return DataDir{std::move(profile), std::nullopt, std::nullopt}; }

fs::path DataDir::root() const {
    fs::path dir = profile.value_or(fs::path(".")) / "Parvolin";
    create_private_dirs(dir);
    return dir;
}

fs::path DataDir::config_path() const { return root() / "config.json"; }

fs::path DataDir::sessions_dir() const { return root() / "sessions"; }

fs::path DataDir::secret_key_path() const {
    // An absolute config home wins over the profile: with none and profile /home/u this gives
    // /home/u/.config/parvolin/secret.key.
    fs::path base = config_home ? *config_home : profile.value_or(fs::path(".")) / ".config";
    return base / "parvolin" / "secret.key";
}

fs::path DataDir::ollama_exe_path() const {
    // Without a profile this base is the empty path, so the result is the relative
    // ".local/share/Programs/Ollama/ollama".
    fs::path base = data_home ? *data_home : profile.value_or(fs::path()) / ".local" / "share";
    return base / "Programs" / "Ollama" / "ollama";
}

}  // namespace pv::core
