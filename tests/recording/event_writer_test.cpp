#include "recording/event_writer.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/files.hpp"
#include "recording/frame_image.hpp"
#include "recording/recorder.hpp"
#include "recording/recorder_threads.hpp"
#include "recording/session_files.hpp"
#include "recording/session_log.hpp"
#include "recording/raw_inputs.hpp"
#include "recording/temp_dir.hpp"
#include "fixed_wall_clock.hpp"

namespace pv::test {
namespace {

using recording::click_crop_name;
using recording::click_crop_rect;
using recording::decode_jpeg;
using recording::drain_pending;
using recording::EventWriterOptions;
using recording::input_listener_main;
using recording::KeyEvent;
using recording::NowFn;
using recording::on_input_event;
using recording::OwnerCheck;
using recording::SessionLog;
using recording::stop_recording;
using recording::wake_fast_stage;
using recording::WindowChangeEvent;

using namespace std::chrono_literals;
using platform::MouseButton;
using platform::RawInput;

using test::key;
using test::move;

RawInput press() { return test::button(MouseButton::Left); }
RawInput wheel(int v) { return test::wheel(v, 0); }

// Polls until the condition holds, at most `bound`; answers whether it held. The bound is wide:
// a click's crop is flushed to disk before its line is written, and on a busy disk one flush
// has taken 3.7 s (a whole test over 5 s); a wait that holds returns as soon as it does.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds bound = 30000ms) {
    for (auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

// Names by point; a lookup may be held until the test lets it go, or run to its deadline.
class FakeElements : public platform::ElementAtPoint {
public:
    std::function<std::optional<std::string>(std::int32_t, std::int32_t)> name_for;
    bool run_to_deadline = false;
    std::shared_future<void> hold;  // valid: every lookup waits for it
    std::atomic<int> calls{0};
    std::atomic<int> started{0};
    std::atomic<std::uint64_t> last_top_window{0};

    std::mutex asked_m;
    std::vector<std::string> asked;  // "ready" and "name", in the order they came

    std::optional<std::string> name_at(std::int32_t x, std::int32_t y, std::uint64_t top_window,
                                       std::chrono::steady_clock::time_point deadline) override {
        note("name");
        ++started;
        last_top_window = top_window;
        if (hold.valid()) hold.wait();
        if (run_to_deadline) std::this_thread::sleep_until(deadline);
        ++calls;
        if (run_to_deadline) return std::nullopt;
        return name_for ? name_for(x, y) : std::nullopt;
    }
    void get_ready(std::chrono::steady_clock::time_point) override { note("ready"); }
    void follow_popups(bool) override {}
    std::vector<std::string> order() {
        std::lock_guard<std::mutex> g(asked_m);
        return asked;
    }

private:
    void note(const char* what) {
        std::lock_guard<std::mutex> g(asked_m);
        asked.emplace_back(what);
    }
};

// Our own windows: everything left of x = 100, and the focus when `focus_ours`.
class FakeOwnWindows : public platform::OwnWindows {
public:
    std::atomic<bool> focus_ours{false};
    bool at_point(std::int32_t x, std::int32_t) override { return x < 100; }
    bool has_focus(std::int32_t, std::int32_t) override { return focus_ours; }
};

// A 1920 x 1080 desktop whose pixel (x, y) has red x / 8 and green y / 8; grabs are recorded.
class FakeCapture : public platform::ScreenCapture {
public:
    std::mutex m;
    std::vector<platform::ScreenInfo> asked;

    Result<std::vector<platform::ScreenInfo>> screens() override { return std::vector<platform::ScreenInfo>{}; }
    Result<platform::ScreenInfo> desktop() override {
        platform::ScreenInfo d;
        d.width = 1920;
        d.height = 1080;
        return d;
    }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& r) override {
        {
            std::lock_guard<std::mutex> g(m);
            asked.push_back(r);
        }
        platform::RgbaImage img;
        img.width = r.width;
        img.height = r.height;
        img.pixels.resize(std::size_t{r.width} * r.height * 4);
        for (std::uint32_t y = 0; y < r.height; ++y)
            for (std::uint32_t x = 0; x < r.width; ++x) {
                auto* p = &img.pixels[(std::size_t{y} * r.width + x) * 4];
                p[0] = static_cast<std::uint8_t>((r.x + x) / 8);
                p[1] = static_cast<std::uint8_t>((r.y + y) / 8);
                p[2] = 0;
                p[3] = 255;
            }
        return img;
    }
};

// Two top-level windows side by side, split at x = 960, and a titleless popup over
// (1000..1100, 0..100); each answer notes the moment it was asked about.
class FakeStack : public platform::WindowStack {
public:
    std::mutex m;
    std::vector<std::chrono::steady_clock::time_point> asked;
    std::optional<platform::TopWindow> top_window_at(std::int32_t x, std::int32_t y,
                                                     std::chrono::steady_clock::time_point when) override {
        {
            std::lock_guard<std::mutex> g(m);
            asked.push_back(when);
        }
        if (x >= 1000 && x < 1100 && y < 100) return platform::TopWindow{33, std::nullopt};
        if (x < 960) return platform::TopWindow{11, std::string("notes.txt - Editor")};
        return platform::TopWindow{22, std::string("https://a.b/c - Browser")};
    }
};

// Free space as the test sets it.
class FakeFreeSpace : public platform::FreeSpace {
public:
    std::atomic<std::uint64_t> bytes{std::uint64_t{1} << 40};
    std::optional<std::uint64_t> free_bytes(const std::filesystem::path&) override { return bytes.load(); }
};

class EventWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_path = dir.path() / "events.jsonl";
        auto st = recorder.lock();
        st->log = SessionLog::open(dir.path()).value();
        st->recording = true;
    }
    void TearDown() override { stop_writer(); }

    void start_writer() {
        writer = std::thread([this] { run_event_writer(recorder, platform, options, &stop); });
        // Attached once the recorder has the queue.
        ASSERT_TRUE(wait_for([&] { return recorder.lock()->pending != nullptr; })) << "the writer did not attach";
    }
    void stop_writer() {
        stop = true;
        {
            auto st = recorder.lock();
            if (st->pending) st->pending->changed.notify_all();
        }
        if (writer.joinable()) writer.join();
    }
    // One event read by the listener: the callback queues it, then the listener, having handed
    // over all it read, wakes the fast stage.
    void feed(const RawInput& in) {
        on_input_event(recorder, labels, in, now);
        wake_fast_stage(recorder);
    }
    // True once the fast stage sleeps with nothing to judge.
    bool judge_asleep() {
        auto p = queue();
        std::lock_guard<std::mutex> gi(p->inbox_m);
        return p->judge_waiting && p->inbox.empty();
    }
    std::string log() { return read_file(log_path).value_or(""); }
    std::size_t lines() {
        std::string text = log();
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Waits (bounded) until the log holds n lines.
    bool wait_lines(std::size_t n) {
        return wait_for([&] { return lines() >= n; });
    }
    std::shared_ptr<core::PendingEvents> queue() { return recorder.lock()->pending; }
    // Lines not yet written, counted once none is on its way from the inbox to the queue (then
    // in neither).
    std::size_t waiting() {
        auto p = queue();
        if (!p) return 0;
        std::size_t n = 0;
        EXPECT_TRUE(wait_for([&] {
            std::lock_guard<std::mutex> gi(p->inbox_m);
            std::lock_guard<std::mutex> g(p->m);
            n = p->inbox.size() + p->queue.size();
            return !p->moving;
        })) << "lines stayed on their way to the queue";
        return n;
    }
    // How many waiting lines the fast stage has judged.
    std::size_t judged() {
        auto p = queue();
        if (!p) return 0;
        std::lock_guard<std::mutex> g(p->m);
        return static_cast<std::size_t>(std::distance(p->queue.begin(), p->next_to_judge));
    }

    test::TempDir dir;
    std::filesystem::path log_path;
    Shared<core::RecorderState> shared_recorder = make_shared_locked<core::RecorderState>();
    Locked<core::RecorderState>& recorder = *shared_recorder;
    Locked<std::vector<ai::ScreenLabel>> labels;
    std::atomic<std::uint64_t> clock{100};
    NowFn now = [this] { return clock++; };
    std::shared_ptr<FakeElements> elements = std::make_shared<FakeElements>();
    std::shared_ptr<FakeOwnWindows> own = std::make_shared<FakeOwnWindows>();
    platform::ClickPlatform platform{elements, nullptr, own, nullptr, nullptr};
    EventWriterOptions options;
    std::atomic<bool> stop{false};
    std::thread writer;
};

TEST_F(EventWriterTest, ClickTakesTheAccessibleNameWhenItHasNoLabel) {
    elements->name_for = [](std::int32_t x, std::int32_t y) -> std::optional<std::string> {
        if (x == 300 && y == 40) return std::string("Save");
        if (x == 700) return std::string("bad\xFFname");
        return std::nullopt;
    };
    labels.lock()->push_back({"Screen label", 500, 500});
    start_writer();
    feed(move(300.7, 40.2));  // looked up at the pixel under the pointer
    feed(press());
    feed(move(500, 500));     // a screen label is kept: no lookup
    feed(press());
    feed(move(900, 900));     // nothing named there
    feed(press());
    feed(move(700, 10));      // the name is made valid UTF-8 before it is written
    feed(press());
    ASSERT_TRUE(wait_lines(4)) << log();
    EXPECT_EQ(log(),
              "{\"type\":\"Click\",\"x\":300.7,\"y\":40.2,\"button\":\"left\",\"ts\":100,\"label\":\"Save\"}\n"
              "{\"type\":\"Click\",\"x\":500.0,\"y\":500.0,\"button\":\"left\",\"ts\":101,\"label\":\"Screen label\"}\n"
              "{\"type\":\"Click\",\"x\":900.0,\"y\":900.0,\"button\":\"left\",\"ts\":102,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":700.0,\"y\":10.0,\"button\":\"left\",\"ts\":103,\"label\":\"bad\xEF\xBF\xBDname\"}\n");
    EXPECT_EQ(elements->calls.load(), 3);
}

TEST_F(EventWriterTest, SlowLookupEndsAtItsBoundAndLinesKeepTheirOrder) {
    elements->run_to_deadline = true;
    options.lookup_bound = 60ms;
    start_writer();
    feed(key(0x41));
    feed(move(400, 400));
    auto clicked = std::chrono::steady_clock::now();
    feed(press());
    feed(key(0x42));
    feed(wheel(-1));
    // The window tracker's line waits behind the click too.
    {
        auto st = recorder.lock();
        submit_event(*st, WindowChangeEvent{"Mail", std::nullopt, now()}, OwnerCheck::None);
    }
    ASSERT_TRUE(wait_lines(5)) << log();
    auto took = std::chrono::steady_clock::now() - clicked;
    EXPECT_EQ(log(),
              "{\"type\":\"Key\",\"key\":\"a\",\"ts\":100}\n"
              "{\"type\":\"Click\",\"x\":400.0,\"y\":400.0,\"button\":\"left\",\"ts\":101,\"label\":null}\n"
              "{\"type\":\"Key\",\"key\":\"b\",\"ts\":102}\n"
              "{\"type\":\"Scroll\",\"delta\":-1,\"ts\":103}\n"
              "{\"type\":\"WindowChange\",\"title\":\"Mail\",\"url\":null,\"ts\":104}\n");
    EXPECT_GE(took, 60ms);
}

TEST_F(EventWriterTest, InputCallbackDoesNotWaitForTheLookup) {
    std::promise<void> release;
    elements->hold = release.get_future().share();
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("OK"); };
    start_writer();
    feed(move(400, 400));
    feed(press());
    wait_for([&] { return elements->started.load() > 0; });
    ASSERT_EQ(elements->started.load(), 1);
    // The lookup is held: every further event still returns, and waits behind the click.
    for (int i = 0; i < 200; ++i) feed(key(0x41));
    EXPECT_TRUE(wait_for([&] { return waiting() == 201u; })) << waiting();
    EXPECT_EQ(lines(), 0u);
    release.set_value();
    ASSERT_TRUE(wait_lines(201)) << log();
    EXPECT_EQ(log().substr(0, log().find('\n')),
              "{\"type\":\"Click\",\"x\":400.0,\"y\":400.0,\"button\":\"left\",\"ts\":100,\"label\":\"OK\"}");
}

TEST_F(EventWriterTest, InputOnOurOwnWindowsIsNotLogged) {
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("Stop"); };
    platform.capture = std::make_shared<FakeCapture>();
    start_writer();
    feed(move(50, 50));  // over our window
    feed(press());
    feed(wheel(1));
    own->focus_ours = true;
    feed(key(0x41));
    ASSERT_TRUE(wait_for([&] { return waiting() == 0; }));
    own->focus_ours = false;
    feed(key(0x42));
    feed(move(150, 50));  // another program's window
    feed(press());
    feed(wheel(1));
    ASSERT_TRUE(wait_lines(3)) << log();
    EXPECT_EQ(log(),
              "{\"type\":\"Key\",\"key\":\"b\",\"ts\":103}\n"
              "{\"type\":\"Click\",\"x\":150.0,\"y\":50.0,\"button\":\"left\",\"ts\":104,\"label\":\"Stop\"}\n"
              "{\"type\":\"Scroll\",\"delta\":1,\"ts\":105}\n");
    // Our own click was neither looked up nor cropped.
    EXPECT_EQ(elements->calls.load(), 1);
    int crops = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        crops += e.path().filename().string().rfind("click_", 0) == 0;
    EXPECT_EQ(crops, 1);
}

TEST_F(EventWriterTest, DrainWaitsForTheWriterThenWritesWhatIsLeftOnce) {
    std::promise<void> release;
    elements->hold = release.get_future().share();
    start_writer();
    feed(move(400, 400));
    feed(press());
    feed(key(0x41));
    recorder.lock()->recording = false;
    feed(key(0x42));  // after the stop: not logged
    auto t0 = std::chrono::steady_clock::now();
    drain_pending(recorder, 80ms);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 80ms);
    const std::string expected =
        "{\"type\":\"Click\",\"x\":400.0,\"y\":400.0,\"button\":\"left\",\"ts\":100,\"label\":null}\n"
        "{\"type\":\"Key\",\"key\":\"a\",\"ts\":101}\n";
    EXPECT_EQ(log(), expected);
    // The held lookup ends after the flush: its line is not written a second time.
    release.set_value();
    wait_for([&] { return elements->calls.load() > 0; });
    stop_writer();
    EXPECT_EQ(log(), expected);
}

TEST_F(EventWriterTest, DrainReturnsAsSoonAsTheWriterIsDone) {
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("File"); };
    start_writer();
    feed(move(10 + 400, 20));
    feed(press());
    recorder.lock()->recording = false;
    drain_pending(recorder, 5000ms);
    EXPECT_NE(log().find("\"label\":\"File\""), std::string::npos) << log();
}

TEST_F(EventWriterTest, NewSessionGetsNoLineOfTheOldOne) {
    std::promise<void> release;
    elements->hold = release.get_future().share();
    start_writer();
    feed(move(400, 400));
    feed(press());
    test::TempDir second;
    recorder.lock()->log = SessionLog::open(second.path()).value();
    release.set_value();
    feed(key(0x41));
    wait_for([&] { return !read_file(second.path() / "events.jsonl").value_or("").empty(); });
    EXPECT_EQ(lines(), 1u);
    EXPECT_EQ(read_file(second.path() / "events.jsonl").value_or(""), "{\"type\":\"Key\",\"key\":\"a\",\"ts\":101}\n");
}

TEST(ClickCropRect, ClippedToTheDesktop) {
    struct Case {
        double x, y;
        std::int32_t left, top;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {960, 540, 560, 340, 800, 400},      // whole
        {100.9, 1000, 0, 800, 500, 280},     // left and bottom edges; the pixel under the pointer
        {1919, 0, 1519, 0, 401, 200},        // top right corner
        {-10, 540, 0, 340, 390, 400},        // pointer off the desktop's left edge
    };
    for (const auto& c : cases) {
        auto r = click_crop_rect(c.x, c.y, 1920, 1080);
        ASSERT_TRUE(r) << c.x << "," << c.y;
        EXPECT_EQ(r->x, c.left) << c.x << "," << c.y;
        EXPECT_EQ(r->y, c.top) << c.x << "," << c.y;
        EXPECT_EQ(r->width, c.width) << c.x << "," << c.y;
        EXPECT_EQ(r->height, c.height) << c.x << "," << c.y;
    }
    EXPECT_FALSE(click_crop_rect(2400, 540, 1920, 1080));
    EXPECT_FALSE(click_crop_rect(960, -300, 1920, 1080));
    EXPECT_EQ(click_crop_name(1741165627123, 0, 800), "click_1741165627123_0_800.jpg");
}

TEST_F(EventWriterTest, EachClickKeepsACropAtFullResolution) {
    auto capture = std::make_shared<FakeCapture>();
    platform.capture = capture;
    start_writer();
    feed(move(100, 1000));
    feed(press());
    clock = 100;  // the next click has the same ts: no second crop
    feed(move(960, 540));
    feed(press());
    ASSERT_TRUE(wait_lines(2)) << log();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != "events.jsonl") names.push_back(e.path().filename().string());
    ASSERT_EQ(names, std::vector<std::string>{"click_100_0_800.jpg"});
    const auto path = dir.path() / names[0];
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto img = decode_jpeg(read_file(path).value());
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 500u);
    ASSERT_EQ(img->height, 280u);
    // Crop pixel (400, 200) is screen pixel (400, 1000): red 50, green 125, unscaled.
    const auto* p = &img->pixels[(std::size_t{200} * 500 + 400) * 3];
    EXPECT_NEAR(p[0], 50, 3);
    EXPECT_NEAR(p[1], 125, 3);
}

// The crops in the session folder.
std::vector<std::string> crops_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("click_", 0) == 0) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(EventWriterTest, AClickInAnotherWindowWritesThatWindowsChangeFirst) {
    auto stack = std::make_shared<FakeStack>();
    platform.stack = stack;
    std::vector<std::string> watched;
    std::mutex watched_m;
    options.on_window_change = [&](const std::string& title) {
        std::lock_guard<std::mutex> g(watched_m);
        watched.push_back(title);
    };
    start_writer();
    {
        auto st = recorder.lock();
        submit_event(*st, WindowChangeEvent{"notes.txt - Editor", std::nullopt, now()}, OwnerCheck::None);  // 100
    }
    feed(move(300, 300));
    feed(press());                              // 101: in the editor, already written
    feed(move(1500, 300));
    feed(test::button(MouseButton::X1));     // 102: an extra button does not move the click
    feed(test::button(MouseButton::Right));     // 103: in the browser: its change first
    {
        // The tracker's own reading of the same window is not written again.
        auto st = recorder.lock();
        submit_event(*st, WindowChangeEvent{"https://a.b/c - Browser", std::string("https://a.b/c"), now()},
                     OwnerCheck::None);  // 104
    }
    feed(move(1050, 50));
    feed(press());                              // 105: a popup without a title: no change
    feed(move(10, 10));                         // our own window: nothing at all
    feed(press());                              // 106
    feed(move(300, 300));
    feed(test::button(MouseButton::Middle));    // 107: back in the editor
    ASSERT_TRUE(wait_lines(8)) << log();
    EXPECT_EQ(log(),
              "{\"type\":\"WindowChange\",\"title\":\"notes.txt - Editor\",\"url\":null,\"ts\":100}\n"
              "{\"type\":\"Click\",\"x\":300.0,\"y\":300.0,\"button\":\"left\",\"ts\":101,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":1500.0,\"y\":300.0,\"button\":\"other\",\"ts\":102,\"label\":null}\n"
              "{\"type\":\"WindowChange\",\"title\":\"https://a.b/c - Browser\",\"url\":\"https://a.b/c\",\"ts\":103}\n"
              "{\"type\":\"Click\",\"x\":1500.0,\"y\":300.0,\"button\":\"right\",\"ts\":103,\"label\":null}\n"
              "{\"type\":\"Click\",\"x\":1050.0,\"y\":50.0,\"button\":\"left\",\"ts\":105,\"label\":null}\n"
              "{\"type\":\"WindowChange\",\"title\":\"notes.txt - Editor\",\"url\":null,\"ts\":107}\n"
              "{\"type\":\"Click\",\"x\":300.0,\"y\":300.0,\"button\":\"middle\",\"ts\":107,\"label\":null}\n");
    // The tracker compares with what was written last.
    EXPECT_EQ(recorder.lock()->last_window_title, "notes.txt - Editor");
    // The fast stage starts the watch once the title's verdict is out: the writer may have
    // written the line before.
    auto watched_now = [&] {
        std::lock_guard<std::mutex> g(watched_m);
        return watched;
    };
    EXPECT_TRUE(wait_for([&] { return watched_now().size() >= 3; }));
    EXPECT_EQ(watched_now(),
              (std::vector<std::string>{"notes.txt - Editor", "https://a.b/c - Browser", "notes.txt - Editor"}));
}

// An application met for the first time may answer slowly (a large one sends its whole tree):
// the tree meets the applications at each window change, before the next click's lookup starts
// its bound.
TEST_F(EventWriterTest, AWindowChangeGetsTheTreeReadyBeforeTheNextLookup) {
    auto stack = std::make_shared<FakeStack>();
    platform.stack = stack;
    start_writer();
    {
        auto st = recorder.lock();
        submit_event(*st, WindowChangeEvent{"notes.txt - Editor", std::nullopt, now()}, OwnerCheck::None);
    }
    feed(move(300, 300));
    feed(press());  // in the editor, whose change is written
    feed(press());  // again: nothing new
    feed(move(1500, 300));
    feed(press());  // in the browser: its change goes first
    ASSERT_TRUE(wait_lines(5)) << log();
    EXPECT_EQ(elements->order(), (std::vector<std::string>{"ready", "name", "name", "ready", "name"}));
}

TEST_F(EventWriterTest, TheLookupStartsFromTheWindowOnTopAtThePress) {
    auto stack = std::make_shared<FakeStack>();
    platform.stack = stack;
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("Item"); };
    start_writer();
    feed(move(1050, 50));
    feed(press());
    ASSERT_TRUE(wait_lines(1)) << log();
    EXPECT_EQ(elements->last_top_window.load(), 33u);
    feed(move(200, 50));
    feed(press());
    ASSERT_TRUE(wait_lines(3)) << log();  // the editor's change, then the click
    EXPECT_EQ(elements->last_top_window.load(), 11u);
}

// The fast stage does not wait for names: windows, own-window verdicts and crops are taken
// right after each event, while an earlier click's lookup is still held.
TEST_F(EventWriterTest, StateIsReadRightAfterTheEventNotBehindLookups) {
    std::promise<void> release;
    elements->hold = release.get_future().share();
    auto stack = std::make_shared<FakeStack>();
    auto capture = std::make_shared<FakeCapture>();
    platform.stack = stack;
    platform.capture = capture;
    start_writer();
    feed(move(300, 300));
    feed(press());
    ASSERT_TRUE(wait_for([&] { return elements->started.load() == 1; }));
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> pressed;
    for (int i = 0; i < 3; ++i) {
        feed(move(400 + 100 * i, 300));
        auto before = std::chrono::steady_clock::now();
        feed(press());
        pressed.emplace_back(before, std::chrono::steady_clock::now());
    }
    ASSERT_TRUE(wait_for([&] { return judged() == 4; })) << judged() << " judged";
    EXPECT_EQ(lines(), 0u);  // nothing written while the first name is asked
    {
        std::lock_guard<std::mutex> g(capture->m);
        EXPECT_EQ(capture->asked.size(), 4u);
    }
    {
        std::lock_guard<std::mutex> g(stack->m);
        ASSERT_EQ(stack->asked.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            // The stacking is asked for as it was at the press.
            EXPECT_GE(stack->asked[1 + i], pressed[i].first);
            EXPECT_LE(stack->asked[1 + i], pressed[i].second);
        }
    }
    release.set_value();
    ASSERT_TRUE(wait_lines(5)) << log();  // the editor's change, then the four clicks
    EXPECT_EQ(crops_in(dir.path()).size(), 4u);
}

// Keys typed in an application while names are still asked, then the stop, which brings the
// program's own window back: every key is kept, judged by the focus when it was typed.
TEST_F(EventWriterTest, KeysTypedWhileLookupsAreHeldSurviveTheStop) {
    std::promise<void> release;
    elements->hold = release.get_future().share();
    start_writer();
    feed(move(400, 400));
    feed(press());
    for (std::uint32_t vk : {0x41u, 0x42u, 0x43u}) feed(key(vk));
    ASSERT_TRUE(wait_for([&] { return judged() == 4; }));
    own->focus_ours = true;  // the stop shows our window again
    auto stopped = std::async(std::launch::async, [&] { stop_recording(recorder, 5000ms); });
    // The names come back before the drain's bound: the writer goes on with the waiting keys.
    release.set_value();
    ASSERT_EQ(stopped.wait_for(5000ms), std::future_status::ready);
    EXPECT_EQ(log(),
              "{\"type\":\"Click\",\"x\":400.0,\"y\":400.0,\"button\":\"left\",\"ts\":100,\"label\":null}\n"
              "{\"type\":\"Key\",\"key\":\"a\",\"ts\":101}\n"
              "{\"type\":\"Key\",\"key\":\"b\",\"ts\":102}\n"
              "{\"type\":\"Key\",\"key\":\"c\",\"ts\":103}\n");
    // The log is closed: nothing more reaches it.
    auto st = recorder.lock();
    EXPECT_FALSE(st->log);
    EXPECT_FALSE(st->recording);
}

// Input handed over by a source in batches: the input listener wakes the fast stage once each
// batch is out, and every line is judged and written in order.
TEST_F(EventWriterTest, TheListenerWakesTheFastStageForEachBatchItHandsOver) {
    class Batches : public platform::InputSource {
    public:
        std::vector<std::vector<RawInput>> batches;
        std::function<bool()> between;  // waits (bounded) before the next batch
        bool run(std::function<void(const RawInput&)> on_event, std::function<void()> on_caught_up) override {
            for (const auto& batch : batches) {
                for (const auto& in : batch) on_event(in);
                on_caught_up();
                if (!between()) return false;
            }
            return true;
        }
    };
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("Send"); };
    start_writer();
    auto source = std::make_shared<Batches>();
    source->batches = {{key(0x41)}, {move(300, 40), press(), key(0x42), wheel(-1)}, {key(0x43)}};
    std::size_t handed = 0;
    const std::size_t lines_after[] = {1, 4, 5};
    // Each batch is in the log before the next one comes: nothing but its own hand-over woke
    // the fast stage for it.
    source->between = [&] { return wait_lines(lines_after[handed++]); };
    std::thread listener([&] {
        input_listener_main(shared_recorder, make_shared_locked<std::vector<ai::ScreenLabel>>(), source,
                            std::make_shared<test::FixedWallClock>(1700000000000));
    });
    listener.join();
    EXPECT_EQ(handed, 3u);
    EXPECT_EQ(log(),
              "{\"type\":\"Key\",\"key\":\"a\",\"ts\":1700000000000}\n"
              "{\"type\":\"Click\",\"x\":300.0,\"y\":40.0,\"button\":\"left\",\"ts\":1700000000000,"
              "\"label\":\"Send\"}\n"
              "{\"type\":\"Key\",\"key\":\"b\",\"ts\":1700000000000}\n"
              "{\"type\":\"Scroll\",\"delta\":-1,\"ts\":1700000000000}\n"
              "{\"type\":\"Key\",\"key\":\"c\",\"ts\":1700000000000}\n");
}

// Events the callback queued just before the stop, the listener not yet back to wake the fast
// stage for them: the stop's drain wakes it, so they are judged (keys typed in our own window
// left out, the click named) and written before the stop answers, not flushed unjudged at the
// drain's bound.
TEST_F(EventWriterTest, TheStopJudgesLinesTheListenerHasNotWokenFor) {
    elements->name_for = [](std::int32_t, std::int32_t) { return std::optional<std::string>("Save"); };
    start_writer();
    ASSERT_TRUE(wait_for([&] { return judge_asleep(); }));
    own->focus_ours = true;
    for (const RawInput& in : {move(400, 400), press(), key(0x41), key(0x42)})
        on_input_event(recorder, labels, in, now);
    stop_recording(recorder, 30s);
    EXPECT_EQ(log(),
              "{\"type\":\"Click\",\"x\":400.0,\"y\":400.0,\"button\":\"left\",\"ts\":100,\"label\":\"Save\"}\n");
}

// The callback hands on raw fields and the fast stage makes the lines: each comes out as the
// callback once wrote it itself, in order among lines made whole (a labelled click, the window
// tracker's), all queued before the fast stage wakes.
TEST_F(EventWriterTest, LinesMadeByTheFastStageReadAsLinesMadeAtOnce) {
    labels.lock()->push_back({"Send", 700, 700});
    start_writer();
    ASSERT_TRUE(wait_for([&] { return judge_asleep(); }));
    RawInput unnamed = key(0);
    unnamed.keycode = 191;
    const std::pair<RawInput, std::string> cases[] = {
        {key(0x41), R"({"type":"Key","key":"a","ts":100})"},
        {key(0x74), R"({"type":"Key","key":"F5","ts":101})"},
        {key(0xA1), R"({"type":"Key","key":"Shift","ts":102})"},
        {unnamed, R"x({"type":"Key","key":"Unknown(191)","ts":103})x"},
        {move(200.5, 300), ""},
        {test::button(MouseButton::Right),
         R"({"type":"Click","x":200.5,"y":300.0,"button":"right","ts":104,"label":null})"},
        {test::button(MouseButton::Middle),
         R"({"type":"Click","x":200.5,"y":300.0,"button":"middle","ts":105,"label":null})"},
        {test::button(MouseButton::X2),
         R"({"type":"Click","x":200.5,"y":300.0,"button":"other","ts":106,"label":null})"},
        {wheel(-2), R"({"type":"Scroll","delta":-2,"ts":107})"},
        {move(710, 690), ""},
        {press(), R"({"type":"Click","x":710.0,"y":690.0,"button":"left","ts":108,"label":"Send"})"},
        {key(0x0D), R"({"type":"Key","key":"Enter","ts":110})"},
    };
    std::string expected;
    for (const auto& [in, line] : cases) {
        if (line.find("Enter") != std::string::npos) {
            auto st = recorder.lock();
            submit_event(*st, WindowChangeEvent{"Mail", std::nullopt, now()}, OwnerCheck::None);  // 109
            expected += R"({"type":"WindowChange","title":"Mail","url":null,"ts":109})"
                        "\n";
        }
        on_input_event(recorder, labels, in, now);
        if (!line.empty()) expected += line + "\n";
    }
    wake_fast_stage(recorder);
    ASSERT_TRUE(wait_lines(11)) << log();
    EXPECT_EQ(log(), expected);
}

// More lines than the inbox has room for wait for the fast stage, a new session starting among
// them: none is lost, each reaches its own session's log, in order.
TEST_F(EventWriterTest, AFullInboxGrowsAndKeepsEachSessionsLines) {
    start_writer();
    ASSERT_TRUE(wait_for([&] { return judge_asleep(); }));
    const std::size_t first = recording::kInboxSlots + 100, second = 50;
    std::string expected_first, expected_second;
    for (std::size_t i = 0; i < first; ++i) {
        expected_first += "{\"type\":\"Key\",\"key\":\"a\",\"ts\":" + std::to_string(clock.load()) + "}\n";
        on_input_event(recorder, labels, key(0x41), now);
    }
    test::TempDir next;
    recorder.lock()->log = SessionLog::open(next.path()).value();
    for (std::size_t i = 0; i < second; ++i) {
        expected_second += "{\"type\":\"Key\",\"key\":\"b\",\"ts\":" + std::to_string(clock.load()) + "}\n";
        on_input_event(recorder, labels, key(0x42), now);
    }
    wake_fast_stage(recorder);
    const auto second_log = [&] { return read_file(next.path() / "events.jsonl").value_or(""); };
    ASSERT_TRUE(wait_for([&] { return lines() == first && second_log().size() == expected_second.size(); }))
        << lines() << " lines in the first log";
    EXPECT_EQ(log(), expected_first);
    EXPECT_EQ(second_log(), expected_second);
}

TEST_F(EventWriterTest, NoCropWhileTheVolumeIsBelowTheReserve) {
    auto capture = std::make_shared<FakeCapture>();
    auto room = std::make_shared<FakeFreeSpace>();
    platform.capture = capture;
    platform.free_space = room;
    options.crop_reserve_bytes = 1000;
    start_writer();
    room->bytes = 999;
    feed(move(500, 500));
    feed(press());  // ts 100
    ASSERT_TRUE(wait_lines(1));
    room->bytes = 1000;
    feed(press());  // ts 101
    ASSERT_TRUE(wait_lines(2)) << log();
    EXPECT_EQ(crops_in(dir.path()), std::vector<std::string>{"click_101_100_300.jpg"});
}

TEST(SubmitEvent, WithoutTheWriterTheLineIsWrittenAtOnce) {
    test::TempDir dir;
    core::RecorderState st;
    submit_event(st, KeyEvent{"a", 1}, OwnerCheck::Focus);  // not recording, no log: nothing
    st.recording = true;
    submit_event(st, KeyEvent{"a", 2}, OwnerCheck::Focus);  // no log: dropped
    st.log = SessionLog::open(dir.path()).value();
    submit_event(st, KeyEvent{"b", 3}, OwnerCheck::Focus);
    EXPECT_EQ(read_file(dir.path() / "events.jsonl").value_or(""), "{\"type\":\"Key\",\"key\":\"b\",\"ts\":3}\n");
}

}  // namespace
}  // namespace pv::test
