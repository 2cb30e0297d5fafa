#pragma once
// Setting up the local model server: whether it answers, installing its program, downloading
// a model through it. Progress reaches the pages as "ollama_progress" events.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_record.hpp"
#include "common/result.hpp"
#include "core/command.hpp"
#include "core/server_program.hpp"
#include "platform/program_runner.hpp"

namespace pv::ai {

inline constexpr const char* kOllamaProgressEvent = "ollama_progress";

struct SetupProgress {
    std::string stage;
    std::string message;
    std::uint32_t percent = 0;
};
// {"message":…,"percent":…,"stage":…}
std::string setup_progress_json(const SetupProgress& p);

struct OllamaStatus {
    std::vector<std::string> models;
    bool running = false;
};
// {"models":[…],"running":…}
std::string ollama_status_json(const OllamaStatus& s);

// Where the program archive comes from: an https address and the SHA-256 its bytes must have.
struct InstallerSource {
    std::string url;
    std::string sha256_hex;
    bool set() const { return !url.empty() && !sha256_hex.empty(); }
};
// The build settings (PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256); the program's Desktop
// carries them as server_archive_url and server_archive_sha256.
InstallerSource built_in_installer_source();

struct SetupTimings {
    std::chrono::milliseconds tags_timeout{2000};
    int server_tries = 30;
    std::chrono::milliseconds server_pause{2000};
    int program_looks = 31;
    std::chrono::milliseconds program_pause{1000};
    std::chrono::milliseconds download_timeout{600000};
};

// What the set-up bodies work with; the commands pass the real ones, tests their own.
struct SetupPlatform {
    std::function<void(const SetupProgress&)> emit;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::string server_base;
    std::filesystem::path program_path;  // the data folder's ollama_exe_path
    std::string search_path;             // the user's PATH
    InstallerSource installer;
    std::shared_ptr<platform::ProgramRunner> runner;
    SetupTimings timings;
};
// The Desktop's model server, archive source and program runner; events go to the app's pages.
SetupPlatform default_setup_platform(const core::Desktop& desktop, const std::shared_ptr<core::AppHandle>& app);

// The program to run, as the set-up check decides it too.
using core::find_server_program;

// Model names reach the download program's argument list: one that starts with "-" or holds
// white space, a separator, a control, format or other invisible character (any Unicode
// White_Space or Default_Ignorable_Code_Point, categories Zs, Zl, Zp, Cc, Cf) is refused.
Status check_model_name(std::string_view model);

OllamaStatus check_model_server(const std::string& server_base, std::chrono::milliseconds timeout);
Status install_model_server(const SetupPlatform& p);
Status pull_model(const SetupPlatform& p, const std::string& model);

// The command bodies.
core::Reply check_ollama(core::CallEnv& env);
core::Reply install_ollama(core::CallEnv& env);
core::Reply pull_ollama_model(core::CallEnv& env, std::string model);

}  // namespace pv::ai

template <>
struct pv::json::Record<pv::ai::SetupProgress> {
    static constexpr const char* name = "SetupProgress";
    static auto fields() {
        using R = pv::ai::SetupProgress;
        return std::tuple{field("message", &R::message), field("percent", &R::percent), field("stage", &R::stage)};
    }
};

template <>
struct pv::json::Record<pv::ai::OllamaStatus> {
    static constexpr const char* name = "OllamaStatus";
    static auto fields() {
        using R = pv::ai::OllamaStatus;
        return std::tuple{field("models", &R::models), field("running", &R::running)};
    }
};

