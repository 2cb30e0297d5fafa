/*
 * Wraps each port of a ReplayPorts in a decorator that consults one ReplayStop, which is the
 * status's running flag. Once the flag is cleared, a wrapped call throws ReplayStopped so the
 * replay thread unwinds from wherever it is. Gate holds the shared stop, and its pass runs one
 * call between two checks. The input and clipboard wrappers also remember, under their own mutex,
 * what they pressed or read. This lets the matching release or put-back still go out after the
 * stop. stopping_ports builds the wrapped set; all wrappers share the same stop.
 */
#include "replay/replay_stop.hpp"

#include <mutex>
#include <set>
#include <type_traits>
#include <utility>

// A port added to ReplayPorts must get its stopping form below: leaving it out does not build.
#pragma GCC diagnostic error "-Wmissing-field-initializers"

namespace pv::replay {

namespace {

using platform::InjectedKey;
using platform::MouseButton;
using StopRef = std::shared_ptr<const ReplayStop>;

// Runs one call of a port between two checks of the stop.
class Gate {
public:
    // The shared pointer keeps the stop alive for as long as any wrapper holds it.
    explicit Gate(StopRef stop) : stop_(std::move(stop)) {}

protected:
    template <class F>
    decltype(auto) pass(F&& call) const {
        // The first check keeps a new call from starting after the stop. The second check drops
        // the answer of a call the stop overtook, so the caller never acts on it.
        stop_->check();
        // A void call has no answer to carry back, so the branch is chosen at compile time.
        // decltype(auto) gives the other branch the call's own return type.
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            stop_->check();
        } else {
            auto answer = call();
            stop_->check();
            return answer;
        }
    }
    const ReplayStop& stop() const { return *stop_; }

private:
    StopRef stop_;
};

// Every wait wakes for the stop (and for the caller's own, which only ends the wait).
class StoppingClock final : public platform::Clock, Gate {
public:
    StoppingClock(std::shared_ptr<platform::Clock> inner, StopRef stop) : Gate(std::move(stop)), inner_(std::move(inner)) {}
    // Not gated: reading the time still answers after the stop.
    std::uint64_t now_ms() override { return inner_->now_ms(); }
    void sleep_ms(std::uint64_t ms) override {
        // The plain sleep becomes an interruptible one that ends when the flag clears. Pass's
        // second check then throws. Example: sleep_ms(5000) stopped at 1000 ms wakes within the
        // clock's check interval and throws ReplayStopped.
        pass([&] { inner_->sleep_ms_unless(ms, [&] { return stop().stopped(); }); });
    }
    bool sleep_ms_unless(std::uint64_t ms, const std::function<bool()>& stopped) override {
        // If the caller's own condition ends the wait, its result is returned as usual. If the
        // stop ends it, pass throws instead of returning.
        return pass([&] { return inner_->sleep_ms_unless(ms, [&] { return stop().stopped() || stopped(); }); });
    }

private:
    std::shared_ptr<platform::Clock> inner_;
};

// After the stop only the releases of what went down through here still go out.
class StoppingInput final : public platform::InputInjector, Gate {
public:
    StoppingInput(std::shared_ptr<platform::InputInjector> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    // Moves and wheel turns leave nothing held down, so they are plain gated calls.
    bool move_to(double x, double y) override { return pass([&] { return inner_->move_to(x, y); }); }
    bool wheel_down() override { return pass([&] { return inner_->wheel_down(); }); }
    bool button(MouseButton b, bool press) override {
        // The tag 0 for buttons and 1 for keys keeps a button and a key with the same enum value
        // apart in held_.
        return change(Held{0, static_cast<int>(b)}, press, [&] { return inner_->button(b, press); });
    }
    bool key(InjectedKey k, bool press) override {
        return change(Held{1, static_cast<int>(k)}, press, [&] { return inner_->key(k, press); });
    }

private:
    using Held = std::pair<int, int>;  // (0 button, 1 key; which)
    template <class F>
    bool change(Held what, bool press, F send) {
        // held_ is read and changed only under this mutex, so a press and a release from different
        // threads cannot race over it.
        std::lock_guard<std::mutex> g(mutex_);
        if (!press) {
            // Sent whatever the stop says: a key left down would turn the user's keys into
            // shortcuts, a button left down would drag.
            if (held_.erase(what) != 0) return send();
            // A release of something not held here, either never pressed through this wrapper or
            // already released, is an ordinary gated call that throws once stopped.
            return pass(send);
        }
        // No check after the press: the wait that follows it sees the stop, and the caller
        // releases on the way out.
        stop().check();
        const bool sent = send();
        // Only a press the injector accepted is remembered. A failed press leaves nothing to
        // release, so its release stays gated.
        if (sent) held_.insert(what);
        return sent;
    }
    std::shared_ptr<platform::InputInjector> inner_;
    std::mutex mutex_;
    std::set<Held> held_;
};

class StoppingForeground final : public platform::ActiveWindow, Gate {
public:
    StoppingForeground(std::shared_ptr<platform::ActiveWindow> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    std::optional<std::string> title() override { return pass([&] { return inner_->title(); }); }

private:
    std::shared_ptr<platform::ActiveWindow> inner_;
};

class StoppingWindows final : public platform::WindowList, Gate {
public:
    StoppingWindows(std::shared_ptr<platform::WindowList> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    std::vector<platform::DesktopWindow> windows() override { return pass([&] { return inner_->windows(); }); }
    // Gated, so no window is brought forward after the stop.
    bool activate(std::uint64_t id) override { return pass([&] { return inner_->activate(id); }); }
    std::optional<platform::ElementRect> area(std::uint64_t id) override {
        return pass([&] { return inner_->area(id); });
    }

private:
    std::shared_ptr<platform::WindowList> inner_;
};

class StoppingAccessibility final : public platform::Accessibility, Gate {
public:
    StoppingAccessibility(std::shared_ptr<platform::Accessibility> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    std::optional<std::vector<platform::NamedElement>> find_named_elements(const std::string& name_lower,
                                                                           int search_depth, int collect_depth,
                                                                           std::chrono::milliseconds budget) override {
        // The budget is passed on unchanged. The stop is seen only before and after the search,
        // never during it.
        return pass([&] { return inner_->find_named_elements(name_lower, search_depth, collect_depth, budget); });
    }
    std::optional<platform::PointHit> hit_test(std::int32_t x, std::int32_t y,
                                               std::chrono::milliseconds budget) override {
        return pass([&] { return inner_->hit_test(x, y, budget); });
    }

private:
    std::shared_ptr<platform::Accessibility> inner_;
};

// What was read last may be put back after the stop: the user's clipboard comes back.
class StoppingClipboard final : public platform::Clipboard, Gate {
public:
    StoppingClipboard(std::shared_ptr<platform::Clipboard> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    Status set_text(const std::string& text) override {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // This write goes through unchecked only when the replay is stopped and the text
            // equals the last text read. value_or("") lets a read that found no text match an
            // empty string. In every other case the lock is released and the write is gated.
            if (read_text_ && read_text_->value_or("") == text && stop().stopped()) return inner_->set_text(text);
        }
        return pass([&] { return inner_->set_text(text); });
    }
    Result<std::optional<std::string>> text() override {
        auto answer = pass([&] { return inner_->text(); });
        std::lock_guard<std::mutex> g(mutex_);
        // Only a successful read is remembered, and each one replaces the last. A failed read
        // keeps the earlier one, so only the latest text read can be restored after the stop.
        if (answer) read_text_ = *answer;
        return answer;
    }
    Result<platform::ClipboardContent> content() override {
        auto answer = pass([&] { return inner_->content(); });
        std::lock_guard<std::mutex> g(mutex_);
        // Content is tracked apart from text: reading the text does not make any content
        // restorable, and the reverse holds too.
        if (answer) read_content_ = *answer;
        return answer;
    }
    Status put_back(const platform::ClipboardContent& content) override {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // Same rule as set_text: after the stop, only content equal to the last content read
            // is put back.
            if (read_content_ && *read_content_ == content && stop().stopped()) return inner_->put_back(content);
        }
        return pass([&] { return inner_->put_back(content); });
    }

private:
    std::shared_ptr<platform::Clipboard> inner_;
    std::mutex mutex_;
    // The outer optional tells "nothing read yet" apart from a read that found no text.
    std::optional<std::optional<std::string>> read_text_;  // none: nothing read yet
    std::optional<platform::ClipboardContent> read_content_;
};

class StoppingScreens final : public platform::ScreenCapture, Gate {
public:
    StoppingScreens(std::shared_ptr<platform::ScreenCapture> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    Result<std::vector<platform::ScreenInfo>> screens() override { return pass([&] { return inner_->screens(); }); }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& screen) override {
        return pass([&] { return inner_->grab(screen); });
    }
    Result<platform::ScreenInfo> desktop() override { return pass([&] { return inner_->desktop(); }); }

private:
    std::shared_ptr<platform::ScreenCapture> inner_;
};

class StoppingScreenText final : public ScreenTextReader, Gate {
public:
    StoppingScreenText(std::shared_ptr<ScreenTextReader> inner, StopRef stop)
        : Gate(std::move(stop)), inner_(std::move(inner)) {}
    std::vector<ai::ScreenLabel> ocr_screen() override { return pass([&] { return inner_->ocr_screen(); }); }
    std::vector<ai::RecognizedText> ocr_region(const platform::ElementRect& region) override {
        return pass([&] { return inner_->ocr_region(region); });
    }

private:
    std::shared_ptr<ScreenTextReader> inner_;
};

class StoppingModels final : public ModelAdvisor, Gate {
public:
    StoppingModels(std::shared_ptr<ModelAdvisor> inner, StopRef stop) : Gate(std::move(stop)), inner_(std::move(inner)) {}
    // A model request blocks until the server answers. A stop during the request is seen only
    // afterwards, and the answer is then dropped.
    std::optional<std::string> find_vision_model() override { return pass([&] { return inner_->find_vision_model(); }); }
    std::optional<std::string> find_text_model() override { return pass([&] { return inner_->find_text_model(); }); }
    std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) override {
        return pass([&] { return inner_->describe_screen(image, model); });
    }
    std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                                const std::string& description, const std::string& label,
                                                const std::string& model) override {
        return pass([&] { return inner_->ask_click_advice(goal, app, description, label, model); });
    }

private:
    std::shared_ptr<ModelAdvisor> inner_;
};

class StoppingBrain final : public BrainAccess, Gate {
public:
    StoppingBrain(std::shared_ptr<BrainAccess> inner, StopRef stop) : Gate(std::move(stop)), inner_(std::move(inner)) {}
    learning::BrainKnowledge load() override { return pass([&] { return inner_->load(); }); }
    void record_success(const std::string& app, const std::string& target) override {
        // A record already made when the stop came during it stays made. The throw afterwards only
        // reaches the caller.
        pass([&] { inner_->record_success(app, target); });
    }
    void record_failure(const std::string& app, const std::string& target) override {
        pass([&] { inner_->record_failure(app, target); });
    }

private:
    std::shared_ptr<BrainAccess> inner_;
};

// A port that is not there stays not there.
template <class Stopping, class Port>
std::shared_ptr<Port> behind(const std::shared_ptr<Port>& port, const StopRef& stop) {
    // A missing port stays null, so the engine still sees it as missing rather than as a wrapper
    // around nothing.
    if (!port) return nullptr;
    return std::make_shared<Stopping>(port, stop);
}

}  // namespace

// Every wrapper shares the one stop. Diagnostics, the frame folder and the status callback are
// copied without a wrapper.
ReplayPorts stopping_ports(const ReplayPorts& p, std::shared_ptr<const ReplayStop> stop) {
    return ReplayPorts{
        .clock = behind<StoppingClock>(p.clock, stop),
        .foreground = behind<StoppingForeground>(p.foreground, stop),
        .windows = behind<StoppingWindows>(p.windows, stop),
        .input = behind<StoppingInput>(p.input, stop),
        .accessibility = behind<StoppingAccessibility>(p.accessibility, stop),
        .clipboard = behind<StoppingClipboard>(p.clipboard, stop),
        .screens = behind<StoppingScreens>(p.screens, stop),
        .screen_text = behind<StoppingScreenText>(p.screen_text, stop),
        .models = behind<StoppingModels>(p.models, stop),
        .brain = behind<StoppingBrain>(p.brain, stop),
        .diagnostics = p.diagnostics,
        .frame_folder = p.frame_folder,
        .status_written = p.status_written,
    };
}

}  // namespace pv::replay
