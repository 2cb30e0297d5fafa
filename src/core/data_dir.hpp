#pragma once
// Where the data folder is and the names inside it.
#include <filesystem>
#include <optional>

namespace pv::core {

// Where the user's files are. The program reads it once at start from its environment; tests
// make their own around a scratch folder, so two of them never share a file.
struct DataDir {
    std::optional<std::filesystem::path> profile;      // the user's profile folder; none: "."
    std::optional<std::filesystem::path> config_home;  // $XDG_CONFIG_HOME, when absolute
    std::optional<std::filesystem::path> data_home;    // $XDG_DATA_HOME, when absolute

    // $HOME (else the password database), $XDG_CONFIG_HOME and $XDG_DATA_HOME as they are now.
    static DataDir from_environment();
    // Only a profile folder: everything lives under it.
    static DataDir under(std::filesystem::path profile);

    // "<profile>/Parvolin" ("./Parvolin" without a profile folder), created 0700 with its
    // parents on every call; a failure to create it is ignored.
    std::filesystem::path root() const;
    std::filesystem::path config_path() const;
    std::filesystem::path sessions_dir() const;
    // The secret key file: the config home, else "<profile>/.config", joined with
    // "parvolin/secret.key". It lives outside the data folder, so a copied data folder cannot
    // be opened elsewhere.
    std::filesystem::path secret_key_path() const;
    // The local model server's program: the data home, else "<profile>/.local/share", joined
    // with "Programs/Ollama/ollama". Neither creates nor checks anything.
    std::filesystem::path ollama_exe_path() const;
};

}  // namespace pv::core
