#include "recording/frame_event_commands.hpp"

#include <cerrno>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"
#include "recording/event_lines.hpp"
#include "recording/events_log.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

namespace fs = std::filesystem;
using core::Reply;

Reply get_events_for_frame_in(const fs::path& sessions_root, const std::string& session_dir,
                              std::uint64_t frame_index, std::uint64_t total_frames) {
    const Reply empty = std::string("[]");
    auto dir = confine_session_dir(session_dir, sessions_root);
    if (!dir) return empty;
    auto events = read_events_log(*dir);
    if (total_frames == 0 || events.empty()) return empty;
    auto range = event_time_range(events);
    if (!range) return empty;
    TimeWindow win = frame_time_window(*range, total_frames, frame_index);
    json::Writer w;
    w.begin_array();
    for (const auto& e : events_in_window(events, win.start, win.end)) w.value(e, true);
    w.end_array();
    return w.take();
}

Reply get_events_for_frame(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index,
                           std::uint64_t total_frames) {
    return get_events_for_frame_in(env.desktop.data.sessions_dir(), session_dir, frame_index, total_frames);
}

Reply save_annotations_in(const fs::path& sessions_root, const std::string& session_dir, const std::string& data) {
    auto dir = confine_session_dir(session_dir, sessions_root);
    if (!dir) return Error{os_error_text(ENOENT)};
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) return Error{os_error_text(ENOENT)};
    Status s = write_file_atomic(*dir / kAnnotationsFileName, data);
    if (!s) return Error{s.error()};
    return core::reply_null();
}

Reply save_annotations(core::CallEnv& env, std::string session_dir, std::string data) {
    return save_annotations_in(env.desktop.data.sessions_dir(), session_dir, data);
}

Reply load_annotations_in(const fs::path& sessions_root, const std::string& session_dir) {
    auto dir = confine_session_dir(session_dir, sessions_root);
    if (!dir) return core::reply_null();
    // A link placed in a session folder must not read a file from elsewhere.
    auto text = read_file_no_follow(*dir / kAnnotationsFileName, kMaxAnnotationsFileBytes);
    // A JSON string cannot carry bytes that are not UTF-8 exactly; such a file is not ours.
    if (!text || !is_valid_utf8(*text)) return core::reply_null();
    return core::reply_text(*text);
}

Reply load_annotations(core::CallEnv& env, std::string session_dir) {
    return load_annotations_in(env.desktop.data.sessions_dir(), session_dir);
}

Reply get_capture_size_in(const fs::path& sessions_root, const std::string& session_dir) {
    auto dir = confine_session_dir(session_dir, sessions_root);
    if (!dir) return core::reply_null();
    auto g = read_capture_geometry(*dir);
    // An empty size would scale every point to nowhere; the page's default serves better.
    if (!g || g->width == 0 || g->height == 0) return core::reply_null();
    json::Writer w;
    w.begin_object();
    w.key("width");
    w.u64(g->width);
    w.key("height");
    w.u64(g->height);
    w.end_object();
    return w.take();
}

Reply get_capture_size(core::CallEnv& env, std::string session_dir) {
    return get_capture_size_in(env.desktop.data.sessions_dir(), session_dir);
}

}  // namespace pv::recording
