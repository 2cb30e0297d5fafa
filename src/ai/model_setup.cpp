#include "ai/model_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ai/http_client.hpp"
#include "ai/model_choice.hpp"
#include "ai/model_client.hpp"
#include "ai/pull_progress.hpp"
#include "ai/server_archive.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "core/data_dir.hpp"

namespace pv::ai {

namespace fs = std::filesystem;

std::string setup_progress_json(const SetupProgress& p) { return json::encode_compact(p); }

std::string ollama_status_json(const OllamaStatus& s) { return json::encode_compact(s); }

SetupPlatform default_setup_platform(const std::shared_ptr<core::AppHandle>& app) {
    SetupPlatform p;
    p.emit = [app](const SetupProgress& progress) {
        if (app) app->emit_all(kOllamaProgressEvent, setup_progress_json(progress));
    };
    p.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    p.server_base = model_server_base();
    p.program_path = core::ollama_exe_path();
    if (const char* path = std::getenv("PATH")) p.search_path = path;
    p.installer = installer_source();
    p.runner = platform::program_runner();
    return p;
}

std::optional<fs::path> find_server_program(const fs::path& program_path, std::string_view search_path) {
    std::error_code ec;
    if (fs::exists(program_path, ec)) return program_path;
    while (!search_path.empty()) {
        auto colon = search_path.find(':');
        std::string_view dir = search_path.substr(0, colon);
        search_path = colon == std::string_view::npos ? std::string_view{} : search_path.substr(colon + 1);
        // Only absolute folders: an empty or relative entry would mean the working folder.
        if (dir.empty() || dir.front() != '/') continue;
        fs::path candidate = fs::path(dir) / "ollama";
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

Status check_model_name(std::string_view model) {
    auto refused = [&](const char* why) {
        return Error{"The model name \"" + make_valid_utf8(model) + "\" is refused: " + why};
    };
    if (model.empty()) return Error{"The model name is empty"};
    if (model.front() == '-') return refused("it may not begin with \"-\"");
    if (!is_valid_utf8(model)) return refused("it is not valid UTF-8");
    for (std::size_t i = 0; i < model.size(); ++i) {
        auto c = static_cast<unsigned char>(model[i]);
        if (c <= 0x20 || c == 0x7f) return refused("it may not hold white space or control characters");
        // U+0080 to U+00A0: the second set of control characters and the no-break space.
        if (c == 0xc2 && i + 1 < model.size() && static_cast<unsigned char>(model[i + 1]) <= 0xa0)
            return refused("it may not hold white space or control characters");
    }
    return Status::success();
}

OllamaStatus check_model_server(const std::string& server_base, std::chrono::milliseconds timeout) {
    auto reply = http_get(server_base + "/api/tags", timeout);
    if (!reply || reply->status < 200 || reply->status > 299) return {};
    return {model_names_of_tags_body(reply->body).value_or(std::vector<std::string>{}), true};
}

namespace {

constexpr const char* kNoProgramText =
    "Model server program not found: install Ollama for Linux so that the program \"ollama\" is on your "
    "PATH, then try again";

// Two installations at once would unpack into the same folder.
std::mutex g_install_mutex;

// The archive goes into a fresh private file beside the program folder, hashed as it arrives.
struct Download {
    fs::path file;
    std::string sha256_hex;
};

Result<Download> download_archive(const SetupPlatform& p) {
    fs::path folder = p.program_path.parent_path().parent_path();
    create_private_dirs(folder);
    static std::atomic<unsigned> counter{0};
    fs::path file = folder / (".ollama-archive-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{os_error_text(errno)};
    Sha256 hash;
    std::optional<std::string> write_error;
    auto got = http_download(p.installer.url, p.timings.download_timeout, [&](std::string_view chunk) {
        hash.update(chunk);
        while (!chunk.empty()) {
            ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                write_error = os_error_text(errno);
                return false;
            }
            chunk.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    });
    if (::close(fd) != 0 && !write_error) write_error = os_error_text(errno);
    std::error_code ec;
    if (write_error) {
        fs::remove(file, ec);
        return Error{*write_error};
    }
    if (!got) {
        fs::remove(file, ec);
        return Error{got.error()};
    }
    return Download{file, hash.hex_digest()};
}

bool program_present(const fs::path& program) {
    std::error_code ec;
    return fs::exists(program, ec);
}

// The last line the program wrote to its standard error, for the error text.
std::string last_line_of(std::string_view tail) {
    std::string line;
    std::size_t end = tail.size();
    while (end > 0) {
        std::size_t start = tail.find_last_of("\r\n", end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        line = trim(tail.substr(start, end - start));
        if (!line.empty() || start == 0) break;
        end = start - 1;
    }
    std::string shown;
    for (char ch : make_valid_utf8(line))
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) shown.push_back(ch);
    return cut_utf8(shown, 300);
}

}  // namespace

Status install_model_server(const SetupPlatform& p) {
    std::lock_guard<std::mutex> one_at_a_time(g_install_mutex);
    if (find_server_program(p.program_path, p.search_path)) {
        p.emit({"done", "Ollama already installed", 100});
        return Status::success();
    }
    if (!p.installer.set()) return Error{kNoProgramText};
    p.emit({"downloading", "Downloading Ollama\u2026", 10});
    auto download = download_archive(p);
    if (!download) return Error{download.error()};
    p.emit({"installing", "Installing Ollama\u2026", 50});
    std::error_code ec;
    // Nothing of the archive is looked into before its bytes are known to be the pinned ones.
    if (download->sha256_hex != to_lower(p.installer.sha256_hex)) {
        fs::remove(download->file, ec);
        return Error{"The downloaded model server archive does not match its pinned SHA-256; nothing was installed"};
    }
    Status unpacked = unpack_archive(download->file, p.program_path.parent_path());
    fs::remove(download->file, ec);
    if (!unpacked) return unpacked;
    // A server left running from an earlier program would keep serving the old one.
    (void)p.runner->end_instances_of(p.program_path);
    for (int look = 1; look <= p.timings.program_looks && !program_present(p.program_path); ++look)
        if (look < p.timings.program_looks) p.sleep(p.timings.program_pause);
    if (!program_present(p.program_path))
        return Error{"The model server archive held no program at " + p.program_path.string() +
                     ": program not found"};
    p.emit({"done", "Ollama installed!", 100});
    return Status::success();
}

Status pull_model(const SetupPlatform& p, const std::string& model) {
    if (Status named = check_model_name(model); !named) return named;
    p.emit({"pulling_model", "Downloading " + model + " \u2014 this may take a few minutes\u2026", 10});
    fs::path program = find_server_program(p.program_path, p.search_path).value_or(p.program_path);
    (void)p.runner->start_detached(program, {"serve"});
    // Any answer at all means the server is up, whatever its status.
    for (int attempt = 0; attempt < p.timings.server_tries; ++attempt) {
        if (http_get(p.server_base + "/api/tags", p.timings.tags_timeout)) break;
        p.sleep(p.timings.server_pause);
    }

    int c = kPullStartPercent;
    bool saw_pulling = false, saw_success = false;
    LineSplitter lines([&](std::string_view line) {
        if (!is_valid_utf8(line)) return;
        c = next_pull_percent(c, line);
        saw_pulling = saw_pulling || line.find("pulling") != std::string_view::npos;
        saw_success = saw_success || line.find("success") != std::string_view::npos;
        p.emit({"pulling_model", std::string(line), static_cast<std::uint32_t>(std::min(c, 99))});
    });
    std::string stderr_tail;
    auto ran = p.runner->run(program, {"pull", model}, [&](std::string_view chunk) { lines.feed(chunk); },
                             &stderr_tail);
    if (!ran) return Error{"Could not run ollama: " + ran.error()};
    lines.finish();
    if (!ran->success()) {
        std::string how = ran->exited ? "exited with code " + std::to_string(ran->code)
                                      : "was ended by signal " + std::to_string(ran->code);
        std::string detail = last_line_of(stderr_tail);
        if (!detail.empty()) how += ": " + detail;
        // The page tells an interrupted download by "decoding".
        if (saw_pulling && !saw_success)
            return Error{"Download of " + model + " interrupted: error decoding the download (ollama " + how + ")"};
        return Error{"ollama pull " + model + " failed: ollama " + how};
    }
    p.emit({"model_ready", model + " is ready!", 100});
    return Status::success();
}

core::Reply check_ollama(core::CallEnv&) {
    return ollama_status_json(check_model_server(model_server_base(), kListModelsTimeout));
}

core::Reply install_ollama(core::CallEnv& env) {
    Status s = install_model_server(default_setup_platform(env.app));
    if (!s) return Error{s.error()};
    return core::reply_null();
}

core::Reply pull_ollama_model(core::CallEnv& env, std::string model) {
    Status s = pull_model(default_setup_platform(env.app), model);
    if (!s) return Error{s.error()};
    return core::reply_null();
}

}  // namespace pv::ai
