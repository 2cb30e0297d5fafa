#include "core/window_commands.hpp"

#include <string>

namespace pv::core {

namespace {

// A missing window is skipped; an operation's failure never stops the next one.
std::shared_ptr<WindowHandle> find(CallEnv& env, const char* label) {
    return env.app ? env.app->window(label) : nullptr;
}

void restore_main(const std::shared_ptr<WindowHandle>& main) {
    (void)main->unminimize();
    (void)main->set_focus();
}

}  // namespace

Reply show_recorder_window(CallEnv& env) {
    if (auto main = find(env, "main")) (void)main->minimize();
    if (auto recorder = find(env, "recorder")) {
        // A fresh start time on every call, so a second show restarts the overlay's clock.
        (void)recorder->navigate("recorder.html?start=" + std::to_string(env.desktop.platform.wall_clock->now_ms()));
        (void)recorder->show();
        (void)recorder->set_focus();
    }
    return reply_null();
}

Reply hide_recorder_window(CallEnv& env) {
    if (auto recorder = find(env, "recorder")) (void)recorder->hide();
    if (auto main = find(env, "main")) restore_main(main);
    return reply_null();
}

Reply stop_recording_from_overlay(CallEnv& env) {
    if (auto recorder = find(env, "recorder")) (void)recorder->hide();
    if (auto main = find(env, "main")) {
        restore_main(main);
        env.app->emit_all(kStopRecordingFromOverlayEvent, "null");
    }
    return reply_null();
}

}  // namespace pv::core
