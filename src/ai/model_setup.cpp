/*
 * Checks, installs and feeds the local model server. check_model_server asks /api/tags and reports
 * the names it lists and whether it answered. install_model_server holds one process-wide lock
 * while it downloads the archive into a private file, hashing it as it arrives. It unpacks the
 * archive only when the hash matches the pinned one, then waits for the program to appear.
 * pull_model checks the name, starts the server detached and waits for it, then runs "pull",
 * turning each output line into a progress event with a capped percent. Every step goes through
 * SetupPlatform, so tests can swap emit, sleep and the runner; the command bodies build the real
 * one from the Desktop.
 */
#include "ai/model_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

SetupPlatform default_setup_platform(const core::Desktop& desktop, const std::shared_ptr<core::AppHandle>& app) {
    SetupPlatform p;
    // The lambda keeps its own copy of the app pointer; with a null app every progress event is
    // dropped.
    p.emit = [app](const SetupProgress& progress) {
        if (app) app->emit_all(kOllamaProgressEvent, setup_progress_json(progress));
    };
    p.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    p.server_base = desktop.model_server_base;
    p.program_path = desktop.data.ollama_exe_path();
    p.search_path = desktop.search_path;
    p.installer = {desktop.server_archive_url, desktop.server_archive_sha256};
    p.runner = desktop.platform.programs;
    return p;
}

namespace {

// White space, separators, controls, format characters and the ones drawn as nothing: a name
// holding one would not be the name it looks like, or would split on the way.
bool is_refused_in_model_name(UChar32 c) {
    // Any Unicode white space or default-ignorable code point is refused before the category check
    // below is reached.
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    switch (u_charType(c)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
        return true;
    default:
        return false;
    }
}

}  // namespace

Status check_model_name(std::string_view model) {
    auto refused = [&](const char* why) {
        return Error{"The model name \"" + make_valid_utf8(model) + "\" is refused: " + why};
    };
    // The checks run in order, so an invalid name that begins with '-' gets the dash message
    // rather than the UTF-8 one.
    if (model.empty()) return Error{"The model name is empty"};
    if (model.front() == '-') return refused("it may not begin with \"-\"");
    if (!is_valid_utf8(model)) return refused("it is not valid UTF-8");
    if (model.size() > 1024) return Error{"The model name is longer than 1024 bytes"};
    const auto* bytes = reinterpret_cast<const uint8_t*>(model.data());
    // The cast to int32_t cannot overflow, because sizes over 1024 were refused just above.
    const auto length = static_cast<int32_t>(model.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT advances i past one code point; for an ill-formed sequence it gives a negative
        // c, which is refused too.
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || is_refused_in_model_name(c))
            return refused("it may not hold white space, invisible or control characters");
    }
    return Status::success();
}

OllamaStatus check_model_server(const std::string& server_base, std::chrono::milliseconds timeout) {
    auto reply = http_get(server_base + "/api/tags", timeout);
    // No reply, or any status outside 200–299, gives the default status: not running, no models.
    if (!reply || reply->status < 200 || reply->status > 299) return {};
    // A 2xx reply whose body yields no names still counts as running, with an empty model list.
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
    // For a program at /d/ollama/bin/ollama, the archive goes into /d/ollama and is later unpacked
    // into /d/ollama/bin.
    fs::path folder = p.program_path.parent_path().parent_path();
    create_private_dirs(folder);
    static std::atomic<unsigned> counter{0};
    // The process id and a process-wide counter keep names apart; O_EXCL refuses an existing file,
    // O_NOFOLLOW refuses a link, and mode 0600 keeps the file private.
    fs::path file = folder / (".ollama-archive-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{os_error_text(errno)};
    Sha256 hash;
    std::optional<std::string> write_error;
    auto got = http_download(p.installer.url, p.timings.download_timeout, [&](std::string_view chunk) {
        // Each chunk is hashed once, and its bytes are written in a loop until all are out, since
        // write may take only part. Returning false stops the download.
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
    // An error from close is kept only when no write error came first, so the first failure is the
    // one reported.
    if (::close(fd) != 0 && !write_error) write_error = os_error_text(errno);
    std::error_code ec;
    // The write error is checked before the download's result, because the callback's false also
    // makes the download fail; this way the disk error is the one reported.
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

// The program's own words for the error text: controls removed, kept short.
std::string shown_error_line(std::string_view line) {
    std::string shown;
    for (char ch : make_valid_utf8(line))
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) shown.push_back(ch);
    return cut_utf8(trim(shown), 300);
}

bool is_error_line(std::string_view line) { return line.rfind("Error", 0) == 0; }

// What the program said last in its standard error tail: its last "Error…" line, else its
// last line with words.
struct LastWords {
    std::string error;
    std::string any;
};
// Every non-empty shown line replaces any, but only "Error" lines replace error, so each field
// ends up holding the last line of its kind.
LastWords last_words_of(std::string_view tail) {
    LastWords words;
    LineSplitter lines([&](std::string_view line) {
        std::string shown = shown_error_line(line);
        if (shown.empty()) return;
        if (is_error_line(shown)) words.error = shown;
        words.any = std::move(shown);
    });
    lines.feed(tail);
    // finish hands over a last line that has no line end.
    lines.finish();
    return words;
}

}  // namespace

Status install_model_server(const SetupPlatform& p) {
    // The lock spans the whole install, so a second caller waits, then finds the program and
    // reports it as already installed.
    std::lock_guard<std::mutex> one_at_a_time(g_install_mutex);
    if (find_server_program(p.program_path, p.search_path)) {
        p.emit({"done", "Ollama already installed", 100});
        return Status::success();
    }
    // When no archive source is set, the call fails without emitting any event.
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
    // The archive file is removed whether the unpack succeeded or not.
    fs::remove(download->file, ec);
    if (!unpacked) return unpacked;
    // A server left running from an earlier program would keep serving the old one.
    (void)p.runner->end_instances_of(p.program_path);
    // There are up to program_looks checks, with a sleep between checks but none after the last.
    // With the defaults, 31 looks and 1 s pauses, that is at most 30 s of sleeping.
    for (int look = 1; look <= p.timings.program_looks && !core::is_executable_file(p.program_path); ++look)
        if (look < p.timings.program_looks) p.sleep(p.timings.program_pause);
    if (!core::is_executable_file(p.program_path))
        return Error{"The model server archive held no program at " + p.program_path.string() +
                     ": program not found"};
    p.emit({"done", "Ollama installed!", 100});
    return Status::success();
}

Status pull_model(const SetupPlatform& p, const std::string& model) {
    if (Status named = check_model_name(model); !named) return named;
    p.emit({"pulling_model", "Downloading " + model + " \u2014 this may take a few minutes\u2026", 10});
    auto program = find_server_program(p.program_path, p.search_path);
    // The result of starting the server is ignored: the wait below decides whether it came up.
    if (program) (void)p.runner->start_detached(*program, {"serve"});
    // Any answer at all means the server is up, whatever its status.
    for (int attempt = 0; attempt < p.timings.server_tries; ++attempt) {
        // The defaults allow up to 30 tries with 2 s pauses between them, plus each request's own
        // time-out.
        if (http_get(p.server_base + "/api/tags", p.timings.tags_timeout)) break;
        p.sleep(p.timings.server_pause);
    }
    if (!program) return Error{"Could not run ollama: program not found: " + p.program_path.string()};

    int c = kPullStartPercent;
    std::size_t sent = 0;
    bool saw_layer = false, saw_success = false;
    std::string error_line;
    LineSplitter lines([&](std::string_view line) {
        // A line that is not valid UTF-8 is skipped whole: it moves no percent, sets no flag and
        // is never emitted.
        if (!is_valid_utf8(line)) return;
        // Each "pulling" line gives min(c, 80) + 5, so the percent climbs to 85 and stays there.
        // "verifying" jumps to 90 and "success" to 100.
        c = next_pull_percent(c, line);
        saw_layer = saw_layer || is_layer_progress(line);
        saw_success = saw_success || line.find("success") != std::string_view::npos;
        if (is_error_line(line)) error_line = shown_error_line(line);
        // A program that never stops talking still costs the pages a bounded number of events.
        if (sent < kMaxPullEvents) {
            ++sent;
            // Emitted percents are capped at 99, so only the final model_ready event shows 100.
            p.emit({"pulling_model", std::string(line), static_cast<std::uint32_t>(std::min(c, 99))});
        }
    });
    std::string stderr_tail;
    auto ran = p.runner->run(*program, {"pull", model}, [&](std::string_view chunk) { lines.feed(chunk); },
                             &stderr_tail);
    if (!ran) return Error{"Could not run ollama: " + ran.error()};
    // The last partial line is flushed before the result is looked at, so its flags and error text
    // count.
    lines.finish();
    if (!ran->success()) {
        std::string how = ran->exited ? "exited with code " + std::to_string(ran->code)
                                      : "was ended by signal " + std::to_string(ran->code);
        LastWords stderr_words = last_words_of(stderr_tail);
        // The detail comes from the last stderr "Error" line, else the last stdout "Error" line,
        // else the last stderr line, for example "ollama pull x failed: ollama exited with code 1:
        // Error: …".
        std::string detail = !stderr_words.error.empty() ? stderr_words.error
                             : !error_line.empty()        ? error_line
                                                          : stderr_words.any;
        if (!detail.empty()) how += ": " + detail;
        // The page offers to try again on "decoding": only for a download that had begun and
        // broke off, never for a name the program could not find.
        if (saw_layer && !saw_success)
            return Error{"Download of " + model + " interrupted: error decoding the download (ollama " + how + ")"};
        return Error{"ollama pull " + model + " failed: ollama " + how};
    }
    p.emit({"model_ready", model + " is ready!", 100});
    return Status::success();
}

core::Reply check_ollama(core::CallEnv& env) {
    // The check uses the same 2 s time-out as the model listing.
    return ollama_status_json(check_model_server(env.desktop.model_server_base, kListModelsTimeout));
}

core::Reply install_ollama(core::CallEnv& env) {
    Status s = install_model_server(default_setup_platform(env.desktop, env.app));
    // A failed step becomes the command's error text; success replies null.
    if (!s) return Error{s.error()};
    return core::reply_null();
}

core::Reply pull_ollama_model(core::CallEnv& env, std::string model) {
    Status s = pull_model(default_setup_platform(env.desktop, env.app), model);
    if (!s) return Error{s.error()};
    return core::reply_null();
}

}  // namespace pv::ai
