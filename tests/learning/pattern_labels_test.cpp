// The labels found after a stop, written into the session's pattern while the user may be
// deleting that pattern: a delete stays a delete.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/pattern_commands.hpp"
#include "learning/pattern_labels.hpp"
#include "learning/pattern_store.hpp"
#include "learning/steps.hpp"
#include "recording/event_lines.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::BehaviorStep;
using learning::build_steps;
using learning::delete_pattern;
using learning::delete_pattern_group;
using learning::entry_exists;
using learning::import_patterns;
using learning::parse_behavior_pattern;
using learning::write_behavior_pattern;
using learning::write_click_labels_into_pattern;
using learning::write_pattern_export;

// One window change and one click per step; `label` empty leaves the clicks unlabelled.
std::vector<json::Value> session_events(std::size_t steps, const std::string& label) {
    std::string log;
    for (std::size_t i = 0; i < steps; ++i) {
        std::uint64_t ts = 1000 + 100 * i;
        log += "{\"type\":\"WindowChange\",\"title\":\"Doc " + std::to_string(i % 7) + " - Editor\",\"url\":null,\"ts\":" +
               std::to_string(ts) + "}\n";
        log += "{\"type\":\"Click\",\"x\":5.0,\"y\":5.0,\"button\":\"left\",\"ts\":" + std::to_string(ts + 50) +
               ",\"label\":" + (label.empty() ? std::string("null") : "\"" + label + "\"") + "}\n";
    }
    return recording::parse_event_lines(log);
}

class PatternLabels : public TempHome {
protected:
    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};

    // The pattern stop_session would have stored for the unlabelled session.
    BehaviorPattern store_session_pattern(const std::string& id, std::size_t steps) {
        BehaviorPattern p = pattern(id, 0.5f, build_steps(session_events(steps, "")));
        p.task_type = "Writing";
        p.dominant_app = "Editor";
        put(file(id), write_behavior_pattern(p));
        return p;
    }
    std::filesystem::path file(const std::string& id) { return patterns() / (id + ".json"); }
};

TEST_F(PatternLabels, WhatStandsAtThePathWhenTheRewriteGoesInIsWhatStays) {
    const std::string id = "20250305090712345";
    BehaviorPattern other = pattern(id, 0.9f);
    other.auto_name = "Imported in its place";
    struct Case {
        const char* name;
        std::function<void()> beside;  // what happens just before the rewrite goes in
        bool written;
        std::string stays;  // the file afterwards; empty: no file
    } cases[] = {
        {"nothing beside: the labels go in", [] {}, true, "labelled"},
        {"delete_pattern", [&] { EXPECT_EQ(*delete_pattern(env, id), "null"); }, false, ""},
        {"delete_pattern_group", [&] { EXPECT_EQ(*delete_pattern_group(env, "Writing", "Editor"), "null"); }, false, ""},
        {"deleted, then imported again",
         [&] {
             EXPECT_EQ(*delete_pattern(env, id), "null");
             EXPECT_EQ(*import_patterns(env, write_pattern_export({other})), "1");
         },
         false, write_behavior_pattern(other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviorPattern stored = store_session_pattern(id, 3);
        bool written = write_click_labels_into_pattern(desktop.data, id, session_events(3, "Save"), c.beside);
        EXPECT_EQ(written, c.written);
        if (c.stays.empty()) {
            EXPECT_FALSE(entry_exists(file(id)));
        } else if (c.stays == "labelled") {
            auto now = parse_behavior_pattern(get(file(id)));
            ASSERT_TRUE(now.ok()) << now.error();
            for (const BehaviorStep& s : now->steps) EXPECT_EQ(s.click_labels, std::vector<std::string>{"Save"});
            EXPECT_EQ(now->auto_name, stored.auto_name);
        } else {
            EXPECT_EQ(get(file(id)), c.stays);
        }
        // No temporary file is left behind, whichever way it went.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(patterns()), {}), c.stays.empty() ? 0 : 1);
        std::filesystem::remove(file(id));
    }
}

// Without holding anything: the delete lands wherever the rewrite happens to be, a big pattern
// giving the reading and writing time to be caught in the middle.
TEST_F(PatternLabels, ADeleteRacingTheRewriteAlwaysStays) {
    const std::string id = "big";
    const std::vector<json::Value> labelled = session_events(3000, "Save");
    int relabelled = 0;
    for (int round = 0; round < 20; ++round) {
        store_session_pattern(id, 3000);
        std::atomic<int> ready{0};
        auto wait_for_both = [&] {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
        };
        bool written = false;
        std::thread rewrite([&] {
            wait_for_both();
            written = write_click_labels_into_pattern(desktop.data, id, labelled);
        });
        std::thread remove([&] {
            wait_for_both();
            // Spread the delete over the rewrite's span, from its start to well after it.
            std::this_thread::sleep_for(std::chrono::microseconds(1000 * (round % 10)));
            EXPECT_EQ(*delete_pattern(env, id), "null");
        });
        rewrite.join();
        remove.join();
        relabelled += written ? 1 : 0;
        ASSERT_FALSE(entry_exists(file(id))) << "round " << round << ": the deleted pattern came back";
    }
    // Some rounds had the rewrite finish first, so the race was really run both ways.
    RecordProperty("relabelled_before_the_delete", relabelled);
}

}  // namespace
}  // namespace pv::test
