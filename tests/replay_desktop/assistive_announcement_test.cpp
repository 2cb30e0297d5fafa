// The announcement's bookkeeping against an in-memory accessibility status: what it turns on,
// what it puts back and when, with keep() called from several threads.
#include "platform/linux/assistive_announcement.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pv::test {
namespace {

using platform::linux_impl::AccessibilityStatus;
using platform::linux_impl::AssistiveAnnouncement;

using namespace std::chrono_literals;

// State shared by a test and its MemoryStatus, every field under the one mutex; values[] with an
// unknown name inserts and yields false.
struct Flags {
    std::mutex mutex;
    std::map<std::string, bool> values{{"IsEnabled", false}, {"ScreenReaderEnabled", false}};
    bool reachable = true;
    std::vector<std::string> sets;
    bool value(const char* flag) {
        std::lock_guard<std::mutex> g(mutex);
        return values[flag];
    }
};

// An AccessibilityStatus kept in memory: get answers nullopt while reachable is false, and each
// set is written to sets as "name on" or "name off" and always succeeds.
class MemoryStatus final : public AccessibilityStatus {
public:
    explicit MemoryStatus(Flags& f) : f_(f) {}
    std::optional<bool> get(const char* flag) override {
        std::lock_guard<std::mutex> g(f_.mutex);
        if (!f_.reachable) return std::nullopt;
        return f_.values[flag];
    }
    bool set(const char* flag, bool on) override {
        std::lock_guard<std::mutex> g(f_.mutex);
        f_.sets.push_back(std::string(flag) + (on ? " on" : " off"));
        f_.values[flag] = on;
        return true;
    }

private:
    Flags& f_;
};

// Polls every 5 ms and gives false only once pred still fails after the limit (3 s unless given)
// has passed.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 3s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AssistiveAnnouncement, TurnsIsEnabledOnAndPutsItBackAfterAQuietSpell) {
    Flags flags;
    // A 300 ms quiet spell, short enough for eventually's 3 s to see it lapse.
    AssistiveAnnouncement a(300ms, std::make_unique<MemoryStatus>(flags));
    ASSERT_TRUE(a.keep());
    EXPECT_TRUE(flags.value("IsEnabled"));
    // Never the screen reader's flag: the desktop would start its screen reader.
    EXPECT_FALSE(flags.value("ScreenReaderEnabled"));
    // With no further keep(), the announcement is expected to lapse by itself.
    EXPECT_TRUE(eventually([&] { return !a.announced(); }));
    EXPECT_FALSE(flags.value("IsEnabled"));
    std::lock_guard<std::mutex> g(flags.mutex);
    // Exactly one switch on and one back off, and no set of ScreenReaderEnabled at all.
    EXPECT_EQ(flags.sets, (std::vector<std::string>{"IsEnabled on", "IsEnabled off"}));
}

TEST(AssistiveAnnouncement, KeepingItFromManyThreadsHoldsItOnAndAnnouncesOnce) {
    Flags flags;
    {
        // A 5 s spell outlasts the roughly 200 ms of keeps (20 per thread, 10 ms apart), so
        // nothing lapses while the threads run.
        AssistiveAnnouncement a(5s, std::make_unique<MemoryStatus>(flags));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    a.keep();
                    std::this_thread::sleep_for(10ms);
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(a.announced());
        std::lock_guard<std::mutex> g(flags.mutex);
        // Four threads calling keep() 80 times in all still give a single set.
        EXPECT_EQ(flags.sets, (std::vector<std::string>{"IsEnabled on"}));
    }
    // Gone before the quiet spell: put back at once.
    EXPECT_FALSE(flags.value("IsEnabled"));
}

TEST(AssistiveAnnouncement, WhatWasAlreadyOnStaysOn) {
    Flags flags;
    flags.values["IsEnabled"] = true;  // the desktop's own accessibility switch
    {
        AssistiveAnnouncement a(1s, std::make_unique<MemoryStatus>(flags));
        // IsEnabled already reads true, so keep() is expected to leave it as it is.
        ASSERT_TRUE(a.keep());
    }
    EXPECT_TRUE(flags.value("IsEnabled"));
    std::lock_guard<std::mutex> g(flags.mutex);
    // Neither keep() nor destruction wrote anything, not even an "off".
    EXPECT_TRUE(flags.sets.empty());
}

TEST(AssistiveAnnouncement, ReleasePutsItBackAtOnceAndKeepAnnouncesAgain) {
    Flags flags;
    AssistiveAnnouncement a(5s, std::make_unique<MemoryStatus>(flags));
    ASSERT_TRUE(a.keep());
    // release() is expected to put IsEnabled back at once, without waiting out the 5 s.
    a.release();
    EXPECT_FALSE(a.announced());
    EXPECT_FALSE(flags.value("IsEnabled"));
    ASSERT_TRUE(a.keep());
    EXPECT_TRUE(flags.value("IsEnabled"));
    std::lock_guard<std::mutex> g(flags.mutex);
    // The second keep() announces again from scratch.
    EXPECT_EQ(flags.sets, (std::vector<std::string>{"IsEnabled on", "IsEnabled off", "IsEnabled on"}));
}

TEST(AssistiveAnnouncement, AnUnreachableBusIsReportedAndNothingIsSet) {
    Flags flags;
    flags.reachable = false;
    AssistiveAnnouncement a(1s, std::make_unique<MemoryStatus>(flags));
    // get() answers nullopt here, and keep() reports the failure.
    EXPECT_FALSE(a.keep());
    EXPECT_FALSE(a.announced());
    std::lock_guard<std::mutex> g(flags.mutex);
    EXPECT_TRUE(flags.sets.empty());
}

}  // namespace
}  // namespace pv::test
