#include "recording/session_commands.hpp"

#include <cerrno>
#include <exception>
#include <future>
#include <system_error>

#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/time_format.hpp"
#include "recording/grab_frame.hpp"
#include "recording/session_log.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

namespace fs = std::filesystem;
using core::Reply;

Reply start_session_in(core::AppState& state, const fs::path& sessions_root, std::optional<std::string> task_hint,
                       const LocalTime& now) {
    fs::path dir = sessions_root / format_session_folder(now);
    create_private_dirs(dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error{ec.message()};
    auto log = SessionLog::open(dir);
    if (!log) return Error{log.error()};
    {
        auto rec = state.recorder_state->lock();
        rec->recording = true;
        // Lines of the earlier session still waiting carry its log, which closes after them.
        rec->log = std::move(log).value();
        rec->mouse_x = 0;
        rec->mouse_y = 0;
        rec->last_window_title.clear();
    }
    {
        auto slot = state.active_session.lock();
        *slot = core::ActiveSession{dir, std::move(task_hint), 0};
    }
    return core::reply_null();
}

Reply start_session(core::CallEnv& env, std::optional<std::string> task_hint) {
    auto& platform = env.desktop.platform;
    Reply reply = start_session_in(env.state, env.desktop.data.sessions_dir(), std::move(task_hint),
                                   platform.wall_clock->local(platform.wall_clock->now_ms()));
    // Menus are read as they open, until the stop: a click may close one before it is named.
    if (reply && platform.click.elements) platform.click.elements->follow_popups(true);
    return reply;
}

void capture_frame_then(core::AppState& state, Runtime& runtime, std::shared_ptr<platform::ScreenCapture> capture,
                        core::Responder respond) {
    std::uint64_t n = 0;
    fs::path dir;
    {
        auto slot = state.active_session.lock();
        if (!*slot) return respond(Error{"No active session"});
        n = ++(*slot)->frame_count;
        dir = (*slot)->dir;
    }
    runtime.blocking.post([respond = std::move(respond), capture, dir, n] {
        Status s = Error{"the frame task failed"};
        try {
            s = grab_frame(*capture, dir, n);
        } catch (const std::exception& e) {
            s = Error{e.what()};
        } catch (...) {
        }
        respond(s ? core::reply_u64(n) : Reply(Error{s.error()}));
    });
}

Reply capture_frame_with(core::AppState& state, Runtime& runtime, std::shared_ptr<platform::ScreenCapture> capture) {
    auto done = std::make_shared<std::promise<Reply>>();
    auto result = done->get_future();
    capture_frame_then(state, runtime, std::move(capture), [done](Reply r) { done->set_value(std::move(r)); });
    return result.get();
}

Reply capture_frame_using(core::CallEnv& env, std::shared_ptr<platform::ScreenCapture> capture) {
    if (!env.answer_later) return capture_frame_with(env.state, env.runtime, std::move(capture));
    capture_frame_then(env.state, env.runtime, std::move(capture), env.answer_later());
    return core::reply_null();  // not sent: the grab task answers
}

Reply capture_frame(core::CallEnv& env) { return capture_frame_using(env, env.desktop.platform.screens); }

Reply get_frame_in(const fs::path& sessions_root, const std::string& session_dir, std::uint64_t frame_index) {
    auto dir = confine_session_dir(session_dir, sessions_root);
    if (!dir) return Error{"Frame not found"};
    auto frames = list_frame_files(*dir);
    if (!frames) return Error{frames.error()};
    if (frame_index >= frames->size()) return Error{"Frame not found"};
    int err = 0;
    auto bytes = read_file_no_follow((*frames)[frame_index], kMaxFrameFileBytes, &err);
    if (!bytes) return Error{err == ENOENT ? std::string("Frame not found") : bytes.error()};
    return core::reply_text("data:image/jpeg;base64," + base64_encode(*bytes));
}

Reply get_frame(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index) {
    return get_frame_in(env.desktop.data.sessions_dir(), session_dir, frame_index);
}

Reply get_frame_description_in(const fs::path& sessions_root, const std::string& session_dir,
                               std::uint64_t frame_index) {
    auto dir = confine_session_dir(session_dir, sessions_root);
    // The last index has no next number: no description can belong to it.
    if (!dir || frame_index == UINT64_MAX) return core::reply_text("");
    int err = 0;
    auto text = read_file_no_follow(*dir / description_file_name(frame_index + 1), kMaxDescriptionFileBytes, &err);
    if (!text) {
        if (err == ENOENT) return core::reply_text("");
        return Error{text.error()};
    }
    if (!is_valid_utf8(*text)) return Error{"the description is not valid UTF-8 text"};
    return core::reply_text(*text);
}

Reply get_frame_description(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index) {
    return get_frame_description_in(env.desktop.data.sessions_dir(), session_dir, frame_index);
}

}  // namespace pv::recording
