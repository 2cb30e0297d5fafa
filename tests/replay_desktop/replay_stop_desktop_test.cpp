// A stop of the replay on a real X server, landing at random moments inside a paste and
// inside a click (some of them aimed just after a press): the server must have no key and no
// button down afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_rig.hpp"
#include "platform/linux/clipboard_xclip.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "replay/paste_text.hpp"
#include "replay/replay_stop.hpp"
#include "replay/target_finding.hpp"
#include "replay_desktop.hpp"
#include "x_input_state.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using platform::InjectedKey;
using platform::MouseButton;

// The injector underneath the replay's own: notes what is down, and calls `pressed` after each
// press it sent.
class WatchedInput final : public platform::InputInjector {
public:
    explicit WatchedInput(std::shared_ptr<platform::InputInjector> inner) : inner_(std::move(inner)) {}
    bool move_to(double x, double y) override { return inner_->move_to(x, y); }
    bool wheel_down() override { return inner_->wheel_down(); }
    bool button(MouseButton b, bool press) override {
        return note(static_cast<int>(b), press, inner_->button(b, press));
    }
    bool key(InjectedKey k, bool press) override { return note(100 + static_cast<int>(k), press, inner_->key(k, press)); }
    bool anything_held() {
        std::lock_guard<std::mutex> g(mutex_);
        return !held_.empty();
    }
    int presses() const { return presses_.load(); }

private:
    bool note(int what, bool press, bool sent) {
        if (sent) {
            std::lock_guard<std::mutex> g(mutex_);
            if (press) held_.insert(what);
            else held_.erase(what);
        }
        if (sent && press) ++presses_;
        return sent;
    }
    std::shared_ptr<platform::InputInjector> inner_;
    std::mutex mutex_;
    std::set<int> held_;
    std::atomic<int> presses_{0};
};

class QuietDiagnostics final : public replay::DiagnosticSink {
public:
    void line(std::string_view) override {}
};

// Empty once the server has nothing down (waited for, bounded); else what stays down.
std::vector<std::string> stays_down(XInputState& x) {
    std::vector<std::string> down;
    wait_until([&] { return (down = x.down()).empty(); }, 1s);
    return down;
}

// Polls every millisecond: the holds last 50 ms.
template <class Pred>
void soon(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (!pred() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out.empty() ? "nothing" : out;
}

class StopOnTheDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new ReplayDesktop();
        if (!desktop_->problem().empty()) {
            problem_ = desktop_->problem();
            return;
        }
        app_ = new TestApp(*desktop_);
        if (!app_->wait_ready()) {
            problem_ = "the test application never came up";
            return;
        }
        x_ = new XInputState(desktop_->display());
        if (!x_->ok()) problem_ = "no connection to the X server";
    }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
        delete app_;
        app_ = nullptr;
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override {
        PV_REQUIRE_RIG(problem_.empty() && x_, problem_);
        const char* given = std::getenv("PV_STOP_SEED");
        seed_ = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
        random_.seed(seed_);
        RecordProperty("seed", std::to_string(seed_));
        auto entry = app_->layout("entry");
        ASSERT_TRUE(entry) << "the application logged no entry";
        entry_ = *entry;
        ASSERT_TRUE(raw_->move_to(entry_.x + entry_.width / 2, entry_.y + entry_.height / 2));
        ASSERT_TRUE(raw_->button(MouseButton::Left, true) && raw_->button(MouseButton::Left, false));
        ASSERT_TRUE(stays_down(*x_).empty());
    }

    struct Round {
        bool aimed;  // the stop comes 0-40 ms after a press, else anywhere in `span`
        int press;   // aimed: after which press (1 = the first)
        std::chrono::milliseconds span;
    };

    // One call through the replay's stopping ports with a stop landing as `round` says; what
    // the X server still has down after it, and whether something was held at the stop.
    template <class Call>
    std::pair<std::vector<std::string>, bool> stopped_during(const Round& round, Call call) {
        auto status = make_shared_locked<replay::ReplayStatus>(replay::ReplayStatus{true, 0, 1, "", std::nullopt});
        auto watched = std::make_shared<WatchedInput>(raw_);
        replay::ReplayPorts ports;
        ports.clock = platform::make_steady_clock();
        ports.input = watched;
        ports.clipboard = clipboard_;
        ports.accessibility = platform::no_accessibility();
        ports.diagnostics = std::make_shared<QuietDiagnostics>();
        auto stopping = replay::stopping_ports(ports, std::make_shared<const replay::ReplayStop>(status));

        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(
            0, static_cast<int>(round.aimed ? 40 : round.span.count()))(random_));
        bool held_at_stop = false;
        std::thread stopper([&] {
            if (round.aimed) soon([&] { return watched->presses() >= round.press; });
            std::this_thread::sleep_for(delay);
            held_at_stop = watched->anything_held();
            auto s = status->lock();
            s->running = false;
            s->current_action = "Stopped by user";
        });
        try {
            call(stopping);
        } catch (const replay::ReplayStopped&) {
        }
        stopper.join();
        return {stays_down(*x_), held_at_stop};
    }

    static ReplayDesktop* desktop_;
    static TestApp* app_;
    static XInputState* x_;
    static std::string problem_;
    std::shared_ptr<platform::InputInjector> raw_ = std::make_shared<platform::linux_impl::XTestInputInjector>();
    std::shared_ptr<platform::Clipboard> clipboard_ = std::make_shared<platform::linux_impl::XclipClipboard>();
    unsigned seed_ = 0;
    std::mt19937 random_;
    ScreenBox entry_;
};

ReplayDesktop* StopOnTheDesktop::desktop_ = nullptr;
TestApp* StopOnTheDesktop::app_ = nullptr;
XInputState* StopOnTheDesktop::x_ = nullptr;
std::string StopOnTheDesktop::problem_;

TEST_F(StopOnTheDesktop, AStopInsideAPasteLeavesNoKeyDown) {
    int held_at_stops = 0;
    // The paste: the clipboard, 200 ms, then Control and V held for 50 ms each.
    for (int i = 0; i < 8; ++i) {
        const Round round{i % 2 == 0, 1 + (i / 2) % 2, 450ms};
        auto [down, held] = stopped_during(round, [](replay::ReplayPorts& p) { (void)replay::paste_text(p, "x"); });
        held_at_stops += held;
        EXPECT_TRUE(down.empty()) << "round " << i << " (seed " << seed_ << "): " << joined(down) << " stays down";
        if (!down.empty()) break;
    }
    // Aimed stops land while a key is held, unless the machine was very slow to run us.
    EXPECT_GT(held_at_stops, 0) << "seed " << seed_;
}

TEST_F(StopOnTheDesktop, AStopInsideAClickLeavesNoButtonDown) {
    int held_at_stops = 0;
    learning::BehaviorStep step;
    step.window_title = kAppTitle;
    step.click_count = 2;
    step.click_x = entry_.x + entry_.width / 2;
    step.click_y = entry_.y + entry_.height / 2;
    // The click: a move, 150 ms, then the button held 50 ms, twice, 100 ms apart.
    for (int i = 0; i < 8; ++i) {
        const Round round{i % 2 == 0, 1 + (i / 2) % 2, 400ms};
        auto [down, held] =
            stopped_during(round, [&](replay::ReplayPorts& p) { (void)replay::click_step_fallback(p, step); });
        held_at_stops += held;
        EXPECT_TRUE(down.empty()) << "round " << i << " (seed " << seed_ << "): " << joined(down) << " stays down";
        if (!down.empty()) break;
    }
    EXPECT_GT(held_at_stops, 0) << "seed " << seed_;
}

}  // namespace
}  // namespace pv::test
