#include "replay/replay_ports.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ai/model_client.hpp"
#include "ai/screen_text.hpp"
#include "common/files.hpp"

namespace pv::replay {

namespace {


class InstalledScreenText final : public ScreenTextReader {
public:
    std::vector<core::ScreenLabel> ocr_screen() override { return ai::ocr_screen(); }
};

class ModelServerAdvisor final : public ModelAdvisor {
public:
    std::optional<std::string> find_vision_model() override { return ai::find_vision_model(); }
    std::optional<std::string> find_text_model() override { return ai::find_text_model(); }
    std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) override {
        return ai::describe_screen_blocking(image, model);
    }
    std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                                const std::string& description, const std::string& label,
                                                const std::string& model) override {
        return ai::ask_click_advice_blocking(goal, app, description, label, model);
    }
};

class StoredBrain final : public BrainAccess {
public:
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
        std::string out(text);
        out += '\n';
        (void)write_all(STDERR_FILENO, out);
    }
};

}  // namespace

ReplayPorts real_replay_ports(const core::DataDir& data) {
    ReplayPorts p;
    p.clock = platform::make_steady_clock();
    p.foreground = platform::active_window();
    p.windows = platform::window_list();
    p.input = platform::input_injector();
    p.accessibility = platform::accessibility();
    p.clipboard = platform::clipboard();
    p.screens = platform::screen_capture();
    p.screen_text = std::make_shared<InstalledScreenText>();
    p.models = std::make_shared<ModelServerAdvisor>();
    p.brain = std::make_shared<StoredBrain>(data);
    p.diagnostics = std::make_shared<StandardError>();
    if (auto dir = private_temp_dir()) p.frame_folder = *dir;
    return p;
}

}  // namespace pv::replay
