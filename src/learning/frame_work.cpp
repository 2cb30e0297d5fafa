#include "learning/frame_work.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ai/click_text.hpp"
#include "ai/model_client.hpp"
#include "ai/screen_text.hpp"
#include "common/files.hpp"
#include "common/folder_listing.hpp"
#include "common/json.hpp"
#include "learning/brain.hpp"
#include "learning/pattern_labels.hpp"
#include "learning/postprocess.hpp"
#include "recording/event_lines.hpp"
#include "recording/events_log.hpp"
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
std::optional<std::vector<ai::ScreenLabel>> frame_labels(ai::OcrEngine& engine, const fs::path& frame,
                                                           const std::optional<recording::CaptureGeometry>& capture) {
    auto picture = read_frame(frame, capture);
    if (!picture) return std::nullopt;
    auto results = engine.recognize(*picture);
    if (!results) return std::nullopt;
    std::vector<ai::ScreenLabel> labels = ai::ocr_results_to_points(*results);
    if (capture) {
        for (auto& label : labels) {
            auto p = recording::frame_point_to_desktop(*capture, label.x, label.y, picture->width, picture->height);
            label.x = p.x;
            label.y = p.y;
        }
    }
    return labels;
}

// A click's crop: click_<ts>_<left>_<top>.jpg, one crop pixel per screen pixel, its top-left
// pixel at (left, top) on the screen.
struct ClickCrop {
    fs::path path;
    std::int32_t left = 0;
    std::int32_t top = 0;
};

// The folder's click crops by the ts in their names. Only regular files count: a link would
// have the engine read, and the labels come from, a picture that is not this session's. Of two
// names with one ts, the first in byte order serves.
std::map<std::uint64_t, ClickCrop> list_click_crops(const fs::path& dir) {
    std::map<std::uint64_t, ClickCrop> crops;
    auto names = list_folder_names(dir);
    if (!names) return crops;
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
        auto parsed = recording::parse_click_crop_name(name);
        if (!parsed || crops.count(parsed->ts)) continue;
        std::error_code ec;
        if (fs::symlink_status(dir / name, ec).type() != fs::file_type::regular) continue;
        crops.emplace(parsed->ts, ClickCrop{dir / name, parsed->left, parsed->top});
    }
    return crops;
}

// The crop's recognised texts at screen pixels: crop pixel plus the crop's origin, no scaling.
// The control clicked at (x, y) on the screen is read again alone when it reads doubtfully.
std::optional<std::vector<ai::ScreenLabel>> crop_labels(ai::OcrEngine& engine, const ClickCrop& crop, double x,
                                                          double y) {
    auto picture = read_frame(crop.path);
    if (!picture) return std::nullopt;
    auto results = ai::read_around_click(engine, *picture, x - crop.left, y - crop.top);
    if (!results) return std::nullopt;
    return ai::ocr_results_to_points(*results, crop.left, crop.top);
}

double number_or_zero(const json::Value* v) {
    if (!v || v->kind != json::Kind::Number) return 0;
    double d = 0;
    auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), d);
    return ec == std::errc() ? d : 0;
}

bool is_click(const json::Value& event) {
    if (!event.is_object()) return false;
    const json::Value* type = event.find("type");
    return type && type->is_string() && type->text == "Click";
}

bool is_unlabelled_click(const json::Value& event) {
    if (!is_click(event)) return false;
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

// Labels the click from its labels when one lies within reach; true when it did.
bool label_click(json::Value& event, const std::vector<ai::ScreenLabel>& labels) {
    auto text = recording::nearest_label(number_or_zero(event.find("x")), number_or_zero(event.find("y")), labels);
    if (!text) return false;
    set_label(event, *text);
    return true;
}

// Labels the unlabelled clicks that have a crop from it. The crop of a ts belongs to the first
// Click line with that ts (the recorder keeps none for a second). Answers, per event, whether
// the click still needs its frame: it had no crop, or its crop could not be read.
std::vector<bool> label_clicks_from_crops(ai::OcrEngine& engine, std::vector<json::Value>& events,
                                          const std::map<std::uint64_t, ClickCrop>& crops, std::size_t& labelled) {
    std::vector<bool> needs_frame(events.size(), false);
    std::set<std::uint64_t> crop_taken;
    for (std::size_t i = 0; i < events.size(); ++i) {
        json::Value& event = events[i];
        if (!is_click(event)) continue;
        auto ts = recording::event_ts(event);
        bool owns_crop = false;
        if (ts && crops.count(*ts)) owns_crop = crop_taken.insert(*ts).second;
        if (!is_unlabelled_click(event)) continue;
        if (!owns_crop) {
            needs_frame[i] = true;
            continue;
        }
        auto labels = crop_labels(engine, crops.at(*ts), number_or_zero(event.find("x")), number_or_zero(event.find("y")));
        if (!labels) {
            needs_frame[i] = true;
            continue;
        }
        if (label_click(event, *labels)) ++labelled;
    }
    return needs_frame;
}

// Labels the clicks that still need a frame from the frame of their time slice, recognising a
// frame only when its slice holds such a click.
void label_clicks_from_frames(ai::OcrEngine& engine, std::vector<json::Value>& events,
                              const std::vector<bool>& needs_frame, const std::vector<fs::path>& frames,
                              recording::TimeRange range, const std::optional<recording::CaptureGeometry>& capture,
                              std::size_t& labelled) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto window = recording::frame_time_window(range, frames.size(), f);
        if (window.end <= window.start) continue;
        std::optional<std::vector<ai::ScreenLabel>> labels;
        bool tried = false;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!needs_frame[i]) continue;
            std::uint64_t t = recording::event_ts(events[i]).value_or(0);
            if (t < window.start || t >= window.end) continue;
            if (!tried) {
                tried = true;
                labels = frame_labels(engine, frames[f], capture);
            }
            if (!labels) break;
            if (label_click(events[i], *labels)) ++labelled;
        }
    }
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

void label_and_describe_frames(const core::DataDir& data, const fs::path& dir, const FrameWorkPorts& ports,
                               const std::optional<std::string>& pattern_id) {
    std::shared_ptr<ai::OcrEngine> engine = ports.engine ? ports.engine() : nullptr;
    if (!engine) return;
    std::vector<json::Value> events = recording::read_events_log(dir);
    // A folder that cannot be listed has no frames of this session (another folder's pictures
    // are not ours to read or send to the model server).
    auto listed = recording::list_frame_files(dir);
    if (!listed) return;
    const std::vector<fs::path>& frames = *listed;
    const auto crops = list_click_crops(dir);
    if (frames.empty() && crops.empty()) return;
    auto range = recording::event_time_range(events);
    if (!range) return;

    std::size_t labelled = 0;
    std::vector<bool> needs_frame = label_clicks_from_crops(*engine, events, crops, labelled);
    label_clicks_from_frames(*engine, events, needs_frame, frames, *range, recording::read_capture_geometry(dir),
                             labelled);
    (void)write_file_atomic(dir / recording::kEventsFileName, events_text(events));
    // Before the brain is rebuilt, so that its rules see the labels.
    if (labelled > 0 && pattern_id) (void)write_click_labels_into_pattern(data, *pattern_id, events);
    describe_frames(dir, frames, ports);
}

FrameWorkPorts frame_work_ports_of(const core::Desktop& desktop) {
    FrameWorkPorts ports;
    ports.engine = [cell = desktop.postprocess_text] { return cell ? cell->get() : nullptr; };
    ai::ModelServer server{desktop.model_server_base};
    ports.find_vision_model = [server] { return ai::find_vision_model(server); };
    ports.describe = [server](const fs::path& frame, const std::string& model) {
        return ai::describe_screen_blocking(server, frame, model);
    };
    return ports;
}

PostprocessSteps postprocess_steps_of(const core::Desktop& desktop) {
    PostprocessSteps steps;
    steps.frame_work = [ports = frame_work_ports_of(desktop), data = desktop.data](const StoppedSession& session) {
        label_and_describe_frames(data, session.dir, ports, session.pattern_id);
    };
    steps.rebuild = [data = desktop.data, clock = desktop.platform.wall_clock] { (void)rebuild_brain(data, *clock); };
    return steps;
}

}  // namespace pv::learning
