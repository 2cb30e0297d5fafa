/*
 * Gives each test a fresh temporary home folder whose data folder the fixture's Desktop uses, and
 * removes that folder afterwards. It also provides small file helpers and builders of test steps
 * and patterns with fixed defaults.
 */
#pragma once
// A private data folder per test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/files.hpp"
#include "core/data_dir.hpp"
#include "core/desktop.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::test {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pv-learning-XXXXXX";
        // mkdtemp replaces the X's in place with a unique name and creates the folder. A failure
        // stops SetUp.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        desktop.data = core::DataDir::under(home_);
    }
    void TearDown() override {
        std::error_code ec;
        // Owner permissions are restored on the home folder before removal. Errors are ignored so
        // that teardown never fails a test.
        std::filesystem::permissions(home_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(home_, ec);
    }
    // Paths that tests check directly. They assume DataDir::under places the data in "Parvolin"
    // under home_.
    std::filesystem::path data() const { return home_ / "Parvolin"; }
    std::filesystem::path patterns() const { return data() / "patterns"; }
    void put(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(write_file_atomic(path, text).ok());
    }
    // A missing file reads as "<missing>", so comparisons fail with a readable value.
    std::string get(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

    std::filesystem::path home_;
    core::Desktop desktop;  // its data folder is under home_
};

// A step at ts 1000 lasting 1000 ms unless told otherwise.
inline learning::BehaviorStep step(std::string title, std::string action = "read", std::uint64_t duration = 1000) {
    learning::BehaviorStep s;
    s.ts = 1000;
    s.duration_ms = duration;
    s.window_title = std::move(title);
    s.action_type = std::move(action);
    return s;
}

// A single-recording "General Task" pattern named "Morning Coding Session", with full stability
// and the given confidence.
inline learning::BehaviorPattern pattern(std::string id, float confidence,
                                         std::vector<learning::BehaviorStep> steps = {}) {
    learning::BehaviorPattern p;
    p.id = std::move(id);
    p.auto_name = "Morning Coding Session";
    p.recorded_at = "05 Mar 2025, 09:07";
    p.time_of_day = "Morning";
    p.steps = std::move(steps);
    p.confidence = confidence;
    p.dominant_app = "Notepad";
    p.task_type = "General Task";
    p.recording_count = 1;
    p.stability_score = 1.0f;
    return p;
}

}  // namespace pv::test
