#pragma once
// A recording through the headless driver on a test desktop, and what its session logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/processes.hpp"

namespace pv::test {

// The lines of that type in the events log of the first session folder under `home`.
inline std::vector<json::Value> session_events(const std::filesystem::path& home, const std::string& type) {
    std::vector<json::Value> out;
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator(home / "Parvolin" / "sessions", ec)) {
        std::istringstream in(read_file(dir.path() / "events.jsonl").value_or(""));
        for (std::string l; std::getline(in, l);) {
            auto v = json::parse(l);
            if (v && v->is_object() && v->find("type") && v->find("type")->text == type) out.push_back(*v);
        }
        break;
    }
    return out;
}

// The labels of its clicks in order, "(none)" for a click without one.
inline std::vector<std::string> click_labels(const std::filesystem::path& home) {
    std::vector<std::string> out;
    for (const auto& c : session_events(home, "Click")) {
        const json::Value* label = c.find("label");
        out.push_back(label && label->is_string() ? label->text : "(none)");
    }
    return out;
}

// Starts a session and waits for the input listener (a key pressed on `display` until one is
// logged) and the first window change: steps begin at one.
inline ::testing::AssertionResult start_recording_session(LineChild& driver, const std::string& display,
                                                          const std::filesystem::path& home) {
    using namespace std::chrono_literals;
    auto reply = driver.ask(R"({"cmd":"start_session"})");
    if (reply != std::string(R"({"ok":null})"))
        return ::testing::AssertionFailure() << "start_session answered " << reply.value_or("nothing");
    if (!wait_until(
            [&] {
                run_tool({"/usr/bin/xdotool", "key", "shift"}, {{"DISPLAY", display}});
                return !session_events(home, "Key").empty();
            },
            15s))
        return ::testing::AssertionFailure() << "the input listener never reported a key";
    if (!wait_until([&] { return !session_events(home, "WindowChange").empty(); }, 10s))
        return ::testing::AssertionFailure() << "no window change logged";
    return ::testing::AssertionSuccess();
}

}  // namespace pv::test
