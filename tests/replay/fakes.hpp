#pragma once
// Fake ports for the replay: every effect is written to one trace, in order, so a test reads
// the exact sequence of events, waits and status texts.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_ports.hpp"
#include "replay/target_finding.hpp"

namespace pv::test {

class Trace {
public:
    void add(std::string entry) {
        {
            std::lock_guard<std::mutex> g(m_);
            entries_.push_back(entry);
        }
        // Inside the call that wrote the entry, so a test can act while it is under way.
        if (on_add) on_add(entry);
    }
    std::function<void(const std::string&)> on_add;
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> g(m_);
        return entries_;
    }
    // The entries that begin with the prefix.
    std::vector<std::string> with_prefix(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& e : entries())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    std::size_t count(const std::string& entry) {
        std::size_t n = 0;
        for (auto& e : entries()) n += e == entry;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        entries_.clear();
    }

private:
    std::mutex m_;
    std::vector<std::string> entries_;
};

// Virtual time: a sleep only moves the clock. `on_sleep` runs after each sleep with the new time.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(Trace& t) : trace_(t) {}
    std::uint64_t now_ms() override { return now_; }
    void sleep_ms(std::uint64_t ms) override {
        trace_.add("sleep " + std::to_string(ms));
        now_ += ms;
        if (on_sleep) on_sleep(now_);
    }
    // Time goes on in steps of kStopCheckMs, `on_tick` after each, and the stop is asked
    // between them as the real clock does; a sleep cut short writes where it woke.
    bool sleep_ms_unless(std::uint64_t ms, const std::function<bool()>& stopped) override {
        trace_.add("sleep " + std::to_string(ms));
        const std::uint64_t end = now_ + ms;
        while (now_ < end) {
            if (stopped()) {
                trace_.add("woke at " + std::to_string(now_));
                return false;
            }
            now_ = std::min(end, now_ + kStopCheckMs);
            if (on_tick) on_tick(now_);
        }
        if (on_sleep) on_sleep(now_);
        return !stopped();
    }
    std::uint64_t now_ = 0;
    std::function<void(std::uint64_t)> on_sleep, on_tick;

private:
    Trace& trace_;
};

class FakeForeground final : public platform::ActiveWindow {
public:
    std::optional<std::string> title() override { return current; }
    std::optional<std::string> current;
};

class FakeWindows final : public platform::WindowList {
public:
    explicit FakeWindows(Trace& t) : trace_(t) {}
    std::vector<platform::DesktopWindow> windows() override {
        trace_.add("windows");
        return list;
    }
    bool activate(std::uint64_t id) override {
        trace_.add("activate " + std::to_string(id) + (activates ? "" : " (failed)"));
        if (on_activate) on_activate(id);
        return activates;
    }
    std::optional<platform::ElementRect> area(std::uint64_t id) override {
        trace_.add("area " + std::to_string(id));
        auto at = areas.find(id);
        if (at == areas.end()) return std::nullopt;
        return at->second;
    }
    bool activates = true;
    std::vector<platform::DesktopWindow> list;
    std::map<std::uint64_t, platform::ElementRect> areas;
    std::function<void(std::uint64_t)> on_activate;

private:
    Trace& trace_;
};

// Fails the events whose trace text is in `failing` (for example "down L").
class FakeInput final : public platform::InputInjector {
public:
    explicit FakeInput(Trace& t) : trace_(t) {}
    bool move_to(double x, double y) override {
        return event("move " + replay::coordinate_text(x) + "," + replay::coordinate_text(y));
    }
    bool button(platform::MouseButton b, bool press) override {
        return event(std::string(press ? "down " : "up ") + (b == platform::MouseButton::Left ? "L" : "M"));
    }
    bool wheel_down() override { return event("wheel"); }
    bool key(platform::InjectedKey k, bool press) override {
        const char* name = k == platform::InjectedKey::LeftControl ? "Ctrl" : k == platform::InjectedKey::V ? "V" : "Return";
        return event(std::string("key ") + name + (press ? " down" : " up"));
    }
    std::vector<std::string> failing;

private:
    bool event(std::string text) {
        bool fail = false;
        for (auto& f : failing) fail |= f == text;
        trace_.add(fail ? text + " (failed)" : text);
        return !fail;
    }
    Trace& trace_;
};

// Answers each search with `answer(name_lower, call number from 0)`. A search takes `cost` of
// the clock's virtual time; given less than that, or no budget at all, it spends its budget
// and finds nothing, as the interface says.
class FakeTree final : public platform::Accessibility {
public:
    FakeTree(Trace& t, FakeClock& clock) : trace_(t), clock_(clock) {}
    std::optional<std::vector<platform::NamedElement>> find_named_elements(const std::string& name_lower,
                                                                           int search_depth, int collect_depth,
                                                                           std::chrono::milliseconds budget) override {
        trace_.add("a11y " + name_lower + " " + std::to_string(search_depth) + " " + std::to_string(collect_depth));
        budgets.push_back(budget);
        const int call = calls_++;
        if (budget.count() <= 0 || budget < cost) {
            clock_.now_ += static_cast<std::uint64_t>(std::max<std::int64_t>(budget.count(), 0));
            return std::nullopt;
        }
        clock_.now_ += static_cast<std::uint64_t>(cost.count());
        if (!answer) return std::nullopt;
        return answer(name_lower, call);
    }
    // A window of that name holding the given elements, always found.
    void holds(std::string window, std::vector<platform::NamedElement> elements) {
        answer = [window, elements](const std::string& name, int) -> std::optional<std::vector<platform::NamedElement>> {
            if (window.find(name) == std::string::npos) return std::nullopt;
            return elements;
        };
    }
    std::function<std::optional<std::vector<platform::NamedElement>>(const std::string&, int)> answer;
    // The budget each search was given, in order.
    std::vector<std::chrono::milliseconds> budgets;
    std::chrono::milliseconds cost{0};

    // Answers hit tests with `drawn(x, y)`; without it the point cannot be told. Each point
    // tested is kept in `tested`, with its budget.
    std::optional<platform::PointHit> hit_test(std::int32_t x, std::int32_t y, std::chrono::milliseconds budget) override {
        tested.push_back({x, y});
        hit_budgets.push_back(budget);
        if (!drawn) return std::nullopt;
        return drawn(x, y);
    }
    std::function<std::optional<platform::PointHit>(std::int32_t, std::int32_t)> drawn;
    std::vector<replay::Point> tested;
    std::vector<std::chrono::milliseconds> hit_budgets;

private:
    Trace& trace_;
    FakeClock& clock_;
    int calls_ = 0;
};

// The clipboard's content with one text on it, as an owner of text alone would offer it.
inline platform::ClipboardContent text_clipboard(const std::string& text) {
    return {{{"UTF8_STRING", "UTF8_STRING", 8, text}}};
}

// A clipboard in memory: a text set on it becomes its only form, a content put back is held
// as it is. The trace names every form put back ("clipboard back image/png=..., ...").
class FakeClipboard final : public platform::Clipboard {
public:
    explicit FakeClipboard(Trace& t) : trace_(t) {}
    Status set_text(const std::string& text) override {
        trace_.add("clipboard " + text + (works ? "" : " (failed)"));
        if (!works) return Error{"clipboard refused"};
        held = text_clipboard(text);
        return Status::success();
    }
    Result<std::optional<std::string>> text() override {
        trace_.add("clipboard read text");
        if (!readable) return Error{"clipboard unreadable"};
        for (const auto& f : held.forms)
            if (f.target == "UTF8_STRING") return std::optional<std::string>(f.data);
        return std::optional<std::string>{};
    }
    Result<platform::ClipboardContent> content() override {
        trace_.add("clipboard read");
        if (!readable) return Error{"clipboard unreadable"};
        return held;
    }
    Status put_back(const platform::ClipboardContent& content) override {
        std::string forms;
        for (const auto& f : content.forms) forms += (forms.empty() ? "" : ", ") + f.target + "=" + f.data;
        trace_.add("clipboard back " + (forms.empty() ? std::string("(no owner)") : forms) +
                   (puts_back ? "" : " (failed)"));
        if (!puts_back) return Error{"clipboard taken by another"};
        held = content;
        return Status::success();
    }
    bool works = true, readable = true, puts_back = true;
    platform::ClipboardContent held;

private:
    Trace& trace_;
};

class FakeScreens final : public platform::ScreenCapture {
public:
    Result<std::vector<platform::ScreenInfo>> screens() override {
        if (!image) return std::vector<platform::ScreenInfo>{};
        return std::vector<platform::ScreenInfo>{{"first", 0, 0, image->width, image->height}};
    }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& rect) override {
        grabbed.push_back(rect);
        if (!image) return Error{"no screen"};
        return *image;
    }
    Result<platform::ScreenInfo> desktop() override {
        if (!image) return Error{"no screen"};
        return platform::ScreenInfo{"root", 0, 0, image->width, image->height};
    }
    std::optional<platform::RgbaImage> image;
    std::vector<platform::ScreenInfo> grabbed;
};

class FakeOcr final : public replay::ScreenTextReader {
public:
    explicit FakeOcr(Trace& t) : trace_(t) {}
    std::vector<ai::ScreenLabel> ocr_screen() override {
        trace_.add("ocr");
        return labels;
    }
    // Writes "ocr region left,top right,bottom".
    std::vector<ai::RecognizedText> ocr_region(const platform::ElementRect& r) override {
        trace_.add("ocr region " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) +
                   "," + std::to_string(r.bottom));
        return phrases;
    }
    std::vector<ai::ScreenLabel> labels;
    std::vector<ai::RecognizedText> phrases;

private:
    Trace& trace_;
};

class FakeAdvisor final : public replay::ModelAdvisor {
public:
    explicit FakeAdvisor(Trace& t) : trace_(t) {}
    std::optional<std::string> find_vision_model() override { return vision; }
    std::optional<std::string> find_text_model() override { return text; }
    std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) override {
        trace_.add("describe " + image.filename().string() + " with " + model);
        described_image = image;
        return description;
    }
    std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app, const std::string&,
                                                const std::string& label, const std::string& model) override {
        trace_.add("advice " + goal + "/" + app + "/" + label + " with " + model);
        return answer;
    }
    std::optional<std::string> vision, text, description, answer;
    std::filesystem::path described_image;

private:
    Trace& trace_;
};

class FakeBrain final : public replay::BrainAccess {
public:
    explicit FakeBrain(Trace& t) : trace_(t) {}
    learning::BrainKnowledge load() override { return knowledge; }
    void record_success(const std::string& app, const std::string& target) override {
        trace_.add("success " + app + "/" + target);
    }
    void record_failure(const std::string& app, const std::string& target) override {
        trace_.add("failure " + app + "/" + target);
    }
    learning::BrainKnowledge knowledge;

private:
    Trace& trace_;
};

class FakeDiagnostics final : public replay::DiagnosticSink {
public:
    explicit FakeDiagnostics(Trace& t) : trace_(t) {}
    void line(std::string_view text) override { trace_.add("diag " + std::string(text)); }

private:
    Trace& trace_;
};

// All the fakes, wired into one set of ports whose status writes land in the trace too.
struct Rig {
    Trace trace;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(trace);
    std::shared_ptr<FakeForeground> foreground = std::make_shared<FakeForeground>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>(trace);
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>(trace);
    std::shared_ptr<FakeTree> tree = std::make_shared<FakeTree>(trace, *clock);
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>(trace);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeOcr> ocr = std::make_shared<FakeOcr>(trace);
    std::shared_ptr<FakeAdvisor> advisor = std::make_shared<FakeAdvisor>(trace);
    std::shared_ptr<FakeBrain> brain = std::make_shared<FakeBrain>(trace);
    std::shared_ptr<FakeDiagnostics> diag = std::make_shared<FakeDiagnostics>(trace);
    replay::ReplayPorts ports;
    replay::ReplayStatus last_;

    Rig() {
        ports.clock = clock;
        ports.foreground = foreground;
        ports.windows = windows;
        ports.input = input;
        ports.accessibility = tree;
        ports.clipboard = clipboard;
        ports.screens = screens;
        ports.screen_text = ocr;
        ports.models = advisor;
        ports.brain = brain;
        ports.diagnostics = diag;
        ports.status_written = [this](const replay::ReplayStatus& s) {
            if (s.current_action != last_.current_action) trace.add("status " + s.current_action);
            if (s.error && s.error != last_.error) trace.add("error " + *s.error);
            last_ = s;
        };
    }
};

}  // namespace pv::test
