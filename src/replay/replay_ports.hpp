#pragma once
// Everything the replay does to the desktop and the world goes through this one struct, so the
// engine runs the same code on the live desktop and on fakes in virtual time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ocr_engine.hpp"
#include "ai/screen_label.hpp"
#include "core/app_state.hpp"
#include "replay/replay_state.hpp"
#include "core/desktop.hpp"
#include "learning/brain.hpp"
#include "platform/accessibility.hpp"
#include "platform/active_window.hpp"
#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/input_injector.hpp"
#include "platform/screen_capture.hpp"
#include "platform/window_list.hpp"

namespace pv::replay {

// Texts recognised on the screen, in desktop pixels.
class ScreenTextReader {
public:
    virtual ~ScreenTextReader() = default;
    // The first screen's texts, each at the left/top corner of its rectangle.
    virtual std::vector<ai::ScreenLabel> ocr_screen() = 0;
    // The phrases of one rectangle of the desktop (a window), with their rectangles.
    virtual std::vector<ai::RecognizedText> ocr_region(const platform::ElementRect& region) = 0;
};

// The local model server, blocking; every failure gives none.
class ModelAdvisor {
public:
    virtual ~ModelAdvisor() = default;
    virtual std::optional<std::string> find_vision_model() = 0;
    virtual std::optional<std::string> find_text_model() = 0;
    virtual std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) = 0;
    virtual std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                                        const std::string& description, const std::string& label,
                                                        const std::string& model) = 0;
};

class BrainAccess {
public:
    virtual ~BrainAccess() = default;
    virtual learning::BrainKnowledge load() = 0;
    virtual void record_success(const std::string& app, const std::string& target) = 0;
    virtual void record_failure(const std::string& app, const std::string& target) = 0;
};

// Diagnostic lines (standard error in the program); the text comes without its line feed.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void line(std::string_view text) = 0;
};

struct ReplayPorts {
    std::shared_ptr<platform::Clock> clock;
    std::shared_ptr<platform::ActiveWindow> foreground;
    std::shared_ptr<platform::WindowList> windows;
    std::shared_ptr<platform::InputInjector> input;
    std::shared_ptr<platform::Accessibility> accessibility;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::ScreenCapture> screens;
    std::shared_ptr<ScreenTextReader> screen_text;
    std::shared_ptr<ModelAdvisor> models;
    std::shared_ptr<BrainAccess> brain;
    std::shared_ptr<DiagnosticSink> diagnostics;
    // Where the replay frame is written; empty means the frame cannot be made.
    std::filesystem::path frame_folder;
    // Called with a copy of the status after each write by the engine (tests watch the texts
    // go by); may be empty.
    std::function<void(const replay::ReplayStatus&)> status_written;
};

// The ports of `desktop`: its platform and clock, its replay text reader over its screens, the
// model client, the brain.json of its data folder, standard error and the private temporary
// folder.
ReplayPorts replay_ports_of(const core::Desktop& desktop);

}  // namespace pv::replay
