// The program's commands, one row each, in their fixed order.
#include "ai/launch_ping.hpp"
#include "ai/model_setup.hpp"
#include "ai/system_specs.hpp"
#include "commands/dispatch.hpp"
#include "core/config_commands.hpp"
#include "core/state_commands.hpp"
#include "recording/active_window_command.hpp"
#include "recording/frame_event_commands.hpp"
#include "recording/session_commands.hpp"
#include "core/window_commands.hpp"
#include "learning/brain_commands.hpp"
#include "learning/crell_commands.hpp"
#include "learning/matching.hpp"
#include "learning/pattern_commands.hpp"
#include "learning/stop_session.hpp"
#include "learning/task_groups.hpp"
#include "replay/replay_commands.hpp"

namespace pv::commands {

using namespace core;

const std::vector<CommandRow>& command_table() {
    static const std::vector<CommandRow> table = {
        sync_command("save_config", save_config, text("workerUrl"), text("workerSecret"),
                     opt_bool("analyticsEnabled")),
        sync_command("load_config", load_config),
        sync_command("start_session", recording::start_session, opt_text("taskHint")),
        async_command("capture_frame", recording::capture_frame),
        sync_command("stop_session", learning::stop_session, opt_text("title")),
        sync_command("get_frame", recording::get_frame, text("sessionDir"), u64("frameIndex")),
        sync_command("get_frame_description", recording::get_frame_description, text("sessionDir"), u64("frameIndex")),
        sync_command("get_events_for_frame", recording::get_events_for_frame, text("sessionDir"), u64("frameIndex"), u64("totalFrames")),
        sync_command("save_annotations", recording::save_annotations, text("sessionDir"), text("data")),
        sync_command("load_annotations", recording::load_annotations, text("sessionDir")),
        sync_command("get_capture_size", recording::get_capture_size, text("sessionDir")),
        sync_command("load_crells", learning::load_crells),
        sync_command("delete_crell", learning::delete_crell, text("id")),
        sync_command("get_task_groups", learning::get_task_groups),
        sync_command("match_pattern", learning::match_pattern, text("windowTitle"), text("typedText")),
        sync_command("get_pattern_insight", learning::get_pattern_insight, text("taskType")),
        sync_command("get_last_pattern_match", get_last_pattern_match),
        sync_command("clear_last_pattern_match", clear_last_pattern_match),
        sync_command("get_patterns", learning::get_patterns),
        sync_command("export_patterns", learning::export_patterns),
        sync_command("import_patterns", learning::import_patterns, text("data")),
        sync_command("delete_pattern", learning::delete_pattern, text("id")),
        sync_command("delete_pattern_group", learning::delete_pattern_group, text("taskType"),
                     text("dominantApp")),
        sync_command("get_processing_status", get_processing_status),
        sync_command("get_active_window", recording::get_active_window),
        async_command("send_ping", ai::send_ping),
        sync_command("get_system_specs", ai::get_system_specs),
        async_command("check_ollama", ai::check_ollama),
        sync_command("save_ai_connections", save_ai_connections, json_value("connections")),
        sync_command("load_ai_connections", load_ai_connections),
        long_command("install_ollama", ai::install_ollama),
        long_command("pull_ollama_model", ai::pull_ollama_model, text("model")),
        sync_command("is_setup_complete", is_setup_complete),
        sync_command("mark_setup_complete", mark_setup_complete),
        async_command("show_recorder_window", show_recorder_window),
        async_command("hide_recorder_window", hide_recorder_window),
        async_command("stop_recording_from_overlay", stop_recording_from_overlay),
        sync_command("build_brain", learning::build_brain),
        sync_command("get_brain_stats", learning::get_brain_stats),
        sync_command("start_replay", replay::start_replay, text("patternId"), json_value("variables")),
        sync_command("stop_replay", replay::stop_replay),
        sync_command("get_replay_status", replay::get_replay_status),
    };
    return table;
}

}  // namespace pv::commands
