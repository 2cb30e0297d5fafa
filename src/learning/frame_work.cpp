#include "learning/frame_work.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include "ai/model_client.hpp"
#include "ai/screen_text.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "learning/postprocess.hpp"
#include "recording/event_lines.hpp"
#include "recording/frame_image.hpp"
#include "recording/recorder.hpp"
#include "recording/session_files.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

namespace {

// A picture of the session folder: a link, a special file, an oversized file or a header larger
// than the screen reads as unreadable, and only this picture is skipped.
std::optional<platform::RgbaImage> read_frame(const fs::path& path,
                                              const std::optional<recording::CaptureGeometry>& capture = std::nullopt) {
    auto bytes = read_file_no_follow(path, recording::kMaxFrameFileBytes);
    if (!bytes) return std::nullopt;
    auto bound = capture ? recording::picture_bound_for_screen(capture->width, capture->height)
                         : recording::PictureBound{};
    auto picture = recording::decode_jpeg_rgba(*bytes, bound);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

// The frame's recognised texts as labels in desktop pixels: clicks are logged in desktop
// pixels, frames are scaled down from the captured screen.
std::optional<std::vector<core::ScreenLabel>> frame_labels(ai::OcrEngine& engine, const fs::path& frame,
                                                           const std::optional<recording::CaptureGeometry>& capture) {
    auto picture = read_frame(frame, capture);
    if (!picture) return std::nullopt;
    auto results = engine.recognize(*picture);
    if (!results) return std::nullopt;
    std::vector<core::ScreenLabel> labels = ai::ocr_results_to_points(*results);
    if (capture) {
        for (auto& label : labels) {
            auto p = recording::frame_point_to_desktop(*capture, label.x, label.y, picture->width, picture->height);
            label.x = p.x;
            label.y = p.y;
        }
    }
    return labels;
}

double number_or_zero(const json::Value* v) {
    if (!v || v->kind != json::Kind::Number) return 0;
    double d = 0;
    auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), d);
    return ec == std::errc() ? d : 0;
}

bool is_unlabelled_click(const json::Value& event) {
    if (!event.is_object()) return false;
    const json::Value* type = event.find("type");
    if (!type || !type->is_string() || type->text != "Click") return false;
    const json::Value* label = event.find("label");
    return !label || !label->is_string() || label->text.empty();
}

void set_label(json::Value& event, const std::string& text) {
    for (auto& [key, value] : event.members) {
        if (key == "label") {
            value = json::Value::from_string(text);
            return;
        }
    }
    event.set("label", json::Value::from_string(text));
}

std::string events_text(const std::vector<json::Value>& events) {
    std::string out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) out += '\n';
        // The log's own line form: sorted keys, control characters as \u00xx.
        json::Writer w(false, json::ControlEscapes::Hex);
        w.value(events[i], true);
        out += w.take();
    }
    return out;
}

void describe_frames(const fs::path& dir, const std::vector<fs::path>& frames, const FrameWorkPorts& ports) {
    if (!ports.find_vision_model || !ports.describe) return;
    auto model = ports.find_vision_model();
    if (!model) return;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        fs::path desc = dir / recording::description_file_name(i + 1);
        std::error_code ec;
        if (fs::exists(desc, ec) || ec) continue;
        if (auto text = ports.describe(frames[i], *model)) (void)write_file_atomic(desc, *text);
    }
}

}  // namespace

void label_and_describe_frames(const fs::path& dir, const FrameWorkPorts& ports) {
    std::shared_ptr<ai::OcrEngine> engine = ports.engine ? ports.engine() : nullptr;
    if (!engine) return;
    std::vector<json::Value> events;
    if (auto text = read_file_no_follow(dir / recording::kEventsFileName, recording::kMaxEventsFileBytes)) events = recording::parse_event_lines(*text);
    // A folder that cannot be listed has no frames of this session (another folder's pictures
    // are not ours to read or send to the model server).
    auto listed = recording::list_frame_files(dir);
    if (!listed || listed->empty()) return;
    const std::vector<fs::path>& frames = *listed;
    auto range = recording::event_time_range(events);
    if (!range) return;

    const auto capture = recording::read_capture_geometry(dir);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto window = recording::frame_time_window(*range, frames.size(), i);
        if (window.end <= window.start) continue;
        std::optional<std::vector<core::ScreenLabel>> labels;
        bool tried = false;
        for (auto& event : events) {
            std::uint64_t t = recording::event_ts(event).value_or(0);
            if (t < window.start || t >= window.end || !is_unlabelled_click(event)) continue;
            // Recognise only frames that have a click to label.
            if (!tried) {
                tried = true;
                labels = frame_labels(*engine, frames[i], capture);
            }
            if (!labels) break;
            auto text = recording::nearest_label(number_or_zero(event.find("x")), number_or_zero(event.find("y")), *labels);
            if (text) set_label(event, *text);
        }
    }
    (void)write_file_atomic(dir / recording::kEventsFileName, events_text(events));
    describe_frames(dir, frames, ports);
}

FrameWorkPorts real_frame_work_ports() {
    FrameWorkPorts ports;
    ports.engine = [] { return ai::postprocess_ocr_engine().get(); };
    ports.find_vision_model = [] { return ai::find_vision_model(); };
    ports.describe = [](const fs::path& frame, const std::string& model) {
        return ai::describe_screen_blocking(frame, model);
    };
    return ports;
}

void install_frame_work() {
    set_frame_work([ports = real_frame_work_ports()](const fs::path& dir) { label_and_describe_frames(dir, ports); });
}

}  // namespace pv::learning
