/*
 * Connects a desktop to the replay's ports. Platform ports are handed over as the same shared
 * objects the rest of the program uses. Screen text, the model server, the brain and diagnostics
 * get small adapters that forward each call to the ai and learning functions. replay_ports_of
 * builds one ReplayPorts from them.
 */
#include "replay/replay_ports.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "ai/model_client.hpp"
#include "ai/screen_text.hpp"
#include "common/files.hpp"

namespace pv::replay {

namespace {

// Without a cell or a capture nothing is read.
class DesktopScreenText final : public ScreenTextReader {
public:
    DesktopScreenText(std::shared_ptr<ai::OcrEngineCell> cell, std::shared_ptr<platform::ScreenCapture> capture)
        : cell_(std::move(cell)), capture_(std::move(capture)) {}
    std::vector<ai::ScreenLabel> ocr_screen() override {
        if (!cell_ || !capture_) return {};
        return ai::ocr_screen(*cell_, *capture_);
    }
    std::vector<ai::RecognizedText> ocr_region(const platform::ElementRect& r) override {
        // A rectangle whose right edge lies left of its left edge, or whose bottom lies above its
        // top, is empty and gives no texts.
        if (!cell_ || !capture_ || r.right < r.left || r.bottom < r.top) return {};
        // Inclusive edges, so a span counts both; the widest (all of 32 bits) is cut by one pixel.
        auto span = [](std::int32_t lo, std::int32_t hi) {
            // Example: left 10 and right 19 give 10 pixels. Left INT32_MIN and right INT32_MAX
            // would give 2^32, which is clipped to UINT32_MAX.
            return static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{hi} - lo + 1, UINT32_MAX));
        };
        const platform::ScreenInfo rect{"window", r.left, r.top, span(r.left, r.right), span(r.top, r.bottom)};
        return ai::ocr_desktop_rect(*cell_, *capture_, rect);
    }

private:
    std::shared_ptr<ai::OcrEngineCell> cell_;
    std::shared_ptr<platform::ScreenCapture> capture_;
};

class ModelServerAdvisor final : public ModelAdvisor {
public:
    // Every call goes to the blocking client functions with this one server.
    explicit ModelServerAdvisor(std::string base) : server_{std::move(base)} {}
    std::optional<std::string> find_vision_model() override { return ai::find_vision_model(server_); }
    std::optional<std::string> find_text_model() override { return ai::find_text_model(server_); }
    std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) override {
        return ai::describe_screen_blocking(server_, image, model);
    }
    std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                                const std::string& description, const std::string& label,
                                                const std::string& model) override {
        return ai::ask_click_advice_blocking(server_, goal, app, description, label, model);
    }

private:
    ai::ModelServer server_;
};

class StoredBrain final : public BrainAccess {
public:
    // Keeps nothing between calls: each load or record passes the same data folder to the learning
    // functions.
    explicit StoredBrain(core::DataDir data) : data_(std::move(data)) {}
    learning::BrainKnowledge load() override { return learning::load_brain(data_); }
    void record_success(const std::string& app, const std::string& target) override {
        learning::record_rule_success(data_, app, target);
    }
    void record_failure(const std::string& app, const std::string& target) override {
        learning::record_rule_failure(data_, app, target);
    }

private:
    core::DataDir data_;
};

// One write per line, so lines from several threads never interleave.
class StandardError final : public DiagnosticSink {
public:
    void line(std::string_view text) override {
        // The line feed is appended before writing so the whole line goes out in a single write. A
        // failed write is ignored and changes nothing in the replay.
        std::string out(text);
        out += '\n';
        (void)write_all(STDERR_FILENO, out);
    }
};

}  // namespace

ReplayPorts replay_ports_of(const core::Desktop& desktop) {
    const platform::Platform& platform = desktop.platform;
    ReplayPorts p;
    // These ports are shared as they are, without being wrapped, so the replay drives the very
    // objects the rest of the program holds.
    p.clock = platform.clock;
    p.foreground = platform.active_window;
    p.windows = platform.windows;
    p.input = platform.input;
    p.accessibility = platform.accessibility;
    p.clipboard = platform.clipboard;
    p.screens = platform.screens;
    // The text reader reads through the same capture that the screens port uses. When
    // desktop.replay_text is null, it reads nothing.
    p.screen_text = std::make_shared<DesktopScreenText>(desktop.replay_text, platform.screens);
    p.models = std::make_shared<ModelServerAdvisor>(desktop.model_server_base);
    p.brain = std::make_shared<StoredBrain>(desktop.data);
    p.diagnostics = std::make_shared<StandardError>();
    // Without a private temporary folder, frame_folder stays empty and capture_replay_frame
    // answers "No temporary folder".
    if (auto dir = private_temp_dir()) p.frame_folder = *dir;
    return p;
}

}  // namespace pv::replay
