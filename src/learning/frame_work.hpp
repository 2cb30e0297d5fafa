#pragma once
// The frame work of a stopped session: the text near each unlabelled click recognised (from the
// click's own crop, its clicked control read again alone when it reads doubtfully, else from its
// frame), the clicks of the events log labelled with the nearest
// recognised text, the log and the session's pattern rewritten, the frames described by the
// vision model. Its engine and model server come in as ports, so tests pass their own.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/ocr_engine.hpp"
#include "core/desktop.hpp"
#include "learning/postprocess.hpp"

namespace pv::learning {

struct FrameWorkPorts {
    // The post-processing engine; null when it could not be built.
    std::function<std::shared_ptr<ai::OcrEngine>()> engine;
    std::function<std::optional<std::string>()> find_vision_model;
    std::function<std::optional<std::string>(const std::filesystem::path& frame, const std::string& model)> describe;
};

// `desktop`'s post-processing text reader (none: nothing is recognised) and the model-server
// client.
FrameWorkPorts frame_work_ports_of(const core::Desktop& desktop);

// Does nothing without an engine, without frames and click crops, or without timed events (a log
// that is not valid UTF-8 has none). Otherwise labels the unlabelled clicks, each from its own
// crop when it has one, else from the frame of its time slice; rewrites events.jsonl (sorted
// keys, no line feed after the last line; lines that did not parse are dropped); writes the new
// labels into the pattern `pattern_id` stored in `data` when clicks were labelled; and writes the missing
// frame descriptions.
void label_and_describe_frames(const core::DataDir& data, const std::filesystem::path& session_dir,
                               const FrameWorkPorts& ports,
                               const std::optional<std::string>& pattern_id = std::nullopt);

// The post-processing run of the program over `desktop`: this frame work, then the brain rebuild.
PostprocessSteps postprocess_steps_of(const core::Desktop& desktop);

}  // namespace pv::learning
