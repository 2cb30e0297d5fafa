#include "recording/recorder.hpp"
#include "recording/session_log.hpp"

#include <future>

#include <gtest/gtest.h>

#include <cmath>

#include "common/files.hpp"
#include "recording/recorder_threads.hpp"
#include "recording/raw_inputs.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

using recording::active_window_title;
using recording::nearest_label;
using recording::NowFn;
using recording::on_input_event;
using recording::PatternWatchStarter;
using recording::SessionLog;
using recording::tracker_pass;
using recording::tracker_step;
using recording::url_of_title;

using platform::MouseButton;
using platform::RawInput;

using test::button;
using test::key;
using test::move;
using test::wheel;

class FakeWindow : public platform::ActiveWindow {
public:
    std::optional<std::string> current;
    std::optional<std::string> title() override { return current; }
};

// A recorder writing into a real log in a temporary folder, with a clock that counts.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_path = dir.path() / "events.jsonl";
        auto f = SessionLog::open(dir.path());
        ASSERT_TRUE(f.ok());
        auto st = recorder.lock();
        st->log = std::move(f).value();
        st->recording = true;
    }
    std::string log() { return read_file(log_path).value_or(""); }
    void feed(const RawInput& in) { on_input_event(recorder, labels, in, now); }

    test::TempDir dir;
    std::filesystem::path log_path;
    Locked<core::RecorderState> recorder;
    Locked<std::vector<ai::ScreenLabel>> labels;
    std::uint64_t clock = 100;
    NowFn now = [this] { return clock++; };
};

TEST_F(RecorderTest, InputEventsBecomeLines) {
    feed(key(0xA0));                          // Shift
    feed(key(0x41));                          // a
    feed(key(0x41, RawInput::Kind::KeyUp));   // releases write nothing
    feed(button(MouseButton::Left));          // before any move: 0.0, 0.0
    feed(move(512, -1920));
    feed(move(640.5, 20));
    feed(button(MouseButton::Right));         // at the last move, not the press's point
    feed(button(MouseButton::Right, false));
    feed(button(MouseButton::Middle));
    feed(button(MouseButton::X1));
    feed(button(MouseButton::X2));
    feed(wheel(1, 0));
    feed(wheel(-3, 0));
    feed(wheel(0, 2));                        // horizontal: nothing
    RawInput unknown = key(0);
    unknown.keycode = 203;
    feed(unknown);
    EXPECT_EQ(log(),
              "{\"type\":\"Key\",\"key\":\"Shift\",\"ts\":100}\n"
              "{\"type\":\"Key\",\"key\":\"a\",\"ts\":101}\n"
              "{\"type\":\"Click\",\"x\":0.0,\"y\":0.0,\"button\":\"left\",\"ts\":102,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":640.5,\"y\":20.0,\"button\":\"right\",\"ts\":103,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":640.5,\"y\":20.0,\"button\":\"middle\",\"ts\":104,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":640.5,\"y\":20.0,\"button\":\"other\",\"ts\":105,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":640.5,\"y\":20.0,\"button\":\"other\",\"ts\":106,\"label\":null}\n"
              "{\"type\":\"Scroll\",\"delta\":1,\"ts\":107}\n"
              "{\"type\":\"Scroll\",\"delta\":-3,\"ts\":108}\n"
              "{\"type\":\"Key\",\"key\":\"Unknown(203)\",\"ts\":109}\n");
    auto st = recorder.lock();
    EXPECT_EQ(st->mouse_x, 640.5);
    EXPECT_EQ(st->mouse_y, 20.0);
}

TEST_F(RecorderTest, ClickTakesTheNearestLabel) {
    labels.lock()->push_back({"OK", 110, 100});
    feed(move(100, 100));
    feed(button(MouseButton::Left));
    EXPECT_NE(log().find("\"label\":\"OK\""), std::string::npos) << log();
}

TEST_F(RecorderTest, NothingWhileNotRecording) {
    recorder.lock()->recording = false;
    feed(key(0x41));
    feed(move(5, 6));
    feed(button(MouseButton::Left));
    feed(wheel(1, 0));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(recorder.lock()->mouse_x, 0.0);  // the pointer is not followed while idle
}

TEST_F(RecorderTest, NothingWithoutALog) {
    recorder.lock()->log.reset();
    feed(key(0x41));  // dropped, no crash
    EXPECT_EQ(log(), "");
}

TEST_F(RecorderTest, TrackerLogsEachNewTitleOnce) {
    FakeWindow w;
    EXPECT_FALSE(tracker_pass(recorder, w, now));  // no window: nothing
    w.current = "";
    EXPECT_FALSE(tracker_pass(recorder, w, now));  // empty title: nothing
    w.current = "Inbox - Mail";
    EXPECT_EQ(tracker_pass(recorder, w, now), "Inbox - Mail");
    EXPECT_FALSE(tracker_pass(recorder, w, now));  // same title again
    w.current = "https://a.b/c - Browser";
    EXPECT_EQ(tracker_pass(recorder, w, now), "https://a.b/c - Browser");
    w.current = "Inbox - Mail";
    EXPECT_TRUE(tracker_pass(recorder, w, now));
    EXPECT_EQ(log(),
              "{\"type\":\"WindowChange\",\"title\":\"Inbox - Mail\",\"url\":null,\"ts\":100}\n"
              "{\"type\":\"WindowChange\",\"title\":\"https://a.b/c - Browser\",\"url\":\"https://a.b/c\","
              "\"ts\":101}\n"
              "{\"type\":\"WindowChange\",\"title\":\"Inbox - Mail\",\"url\":null,\"ts\":102}\n");
    // Not recording: no line, and the last title stays.
    recorder.lock()->recording = false;
    w.current = "Other";
    EXPECT_FALSE(tracker_pass(recorder, w, now));
    EXPECT_EQ(recorder.lock()->last_window_title, "Inbox - Mail");
}

TEST_F(RecorderTest, PatternWatchStartsPerChangeWithTheLockReleased) {
    FakeWindow w;
    auto slot = make_shared_locked<std::optional<core::LastPatternMatch>>();
    std::vector<std::string> started;
    bool lock_was_free = true;
    PatternWatchStarter starter = [&](std::string title, Shared<std::optional<core::LastPatternMatch>> s) {
        EXPECT_EQ(s, slot);
        started.push_back(title);
        // Another thread must get the recorder lock now (bounded wait, no deadlock on failure).
        auto other = std::async(std::launch::async, [&] { auto st = recorder.lock(); });
        if (other.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            lock_was_free = false;
            // Kept past this call, so that the lock's release lets it finish instead of hanging here.
            static std::vector<std::future<void>> pending;
            pending.push_back(std::move(other));
        }
    };
    w.current = "One";
    tracker_step(recorder, w, now, slot, starter);
    tracker_step(recorder, w, now, slot, starter);  // same title: no watch
    w.current = "Two";
    tracker_step(recorder, w, now, slot, starter);
    tracker_step(recorder, w, now, slot, PatternWatchStarter{});  // none given: nothing to start
    EXPECT_EQ(started, (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(lock_was_free);
}

TEST(UrlOfTitle, Rule) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://a.b/c - Browser", "https://a.b/c"},
        {"http://x.y - A - B", "http://x.y"},
        {"https://only.address/path", "https://only.address/path"},
        {"HTTPS://a.b/c - Browser", std::nullopt},
        {"Http://a.b", std::nullopt},
        {"ftp://a.b - Files", std::nullopt},
        {"Inbox - Mail", std::nullopt},
        {"https:/a.b", std::nullopt},
        {"https:// - x", "https://"},
    };
    for (const auto& [title, url] : cases) EXPECT_EQ(url_of_title(title), url) << title;
}

TEST(NearestLabel, Rule) {
    using L = std::vector<ai::ScreenLabel>;
    EXPECT_EQ(nearest_label(0, 0, L{}), std::nullopt);
    EXPECT_EQ(nearest_label(0, 0, L{{"far", 150, 0}}), std::nullopt);  // exactly 150: none
    EXPECT_EQ(nearest_label(0.1, 0, L{{"near", 150, 0}}), "near");     // 149.9
    EXPECT_EQ(nearest_label(0, 0, L{{"a", 30, 40}, {"b", 3, 4}}), "b");
    EXPECT_EQ(nearest_label(0, 0, L{{"a", 3, 4}, {"b", 4, 3}}), "a");  // equal: first listed
    EXPECT_EQ(nearest_label(std::nan(""), 0, L{{"a", 0, 0}}), std::nullopt);
}

TEST(NearestLabel, TruncatedSquaresTieAndTheFirstWins) {
    // A point whose squared distances to A (10,0) and B (0,10) are 100.9 and 100.2: both keys
    // are 100, so A, listed first, wins although B is nearer.
    const double d = 0.7 / 20.0;  // py - px
    const double a = 2, b = 2 * d - 20, c = d * d - 0.9;
    const double px = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a), py = px + d;
    ASSERT_NEAR((10 - px) * (10 - px) + py * py, 100.9, 1e-9);
    ASSERT_NEAR(px * px + (10 - py) * (10 - py), 100.2, 1e-9);
    EXPECT_EQ(nearest_label(px, py, {{"A", 10, 0}, {"B", 0, 10}}), "A");
    EXPECT_EQ(nearest_label(px, py, {{"B", 0, 10}, {"A", 10, 0}}), "B");
    EXPECT_EQ(nearest_label(0, 0, {{"A", 10, 1}, {"B", 10, 0}}), "B");  // keys 101 and 100
}

TEST(ActiveWindowTitle, ValidAndCut) {
    FakeWindow w;
    w.current = "ok";
    EXPECT_EQ(active_window_title(w), "ok");
    w.current = std::string("bad\xFFtitle");
    EXPECT_EQ(active_window_title(w), "bad\xEF\xBF\xBDtitle");
    // 511 units exactly: kept whole.
    w.current = std::string(511, 'x');
    EXPECT_EQ(active_window_title(w), std::string(511, 'x'));
    w.current = std::string(600, 'x');
    EXPECT_EQ(active_window_title(w), std::string(511, 'x'));
    // An emoji (two units) across the cut: its first half stands as U+FFFD.
    w.current = std::string(510, 'x') + "😀" + "tail";
    EXPECT_EQ(active_window_title(w), std::string(510, 'x') + "\xEF\xBF\xBD");
    w.current = std::string(509, 'x') + "😀" + "tail";
    EXPECT_EQ(active_window_title(w), std::string(509, 'x') + "😀");
}

}  // namespace
}  // namespace pv::test
