#pragma once
// A selection served from this process: every kept form at once, with TARGETS and TIMESTAMP,
// large forms in increments, from a thread and a connection of its own, until another owner
// takes the selection or this goes.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace pv::platform::linux_impl {

class XSelectionOwner {
public:
    // Takes `selection` ("CLIPBOARD") for `content` (at least one form); an error when it could
    // not be taken before the deadline.
    static Result<std::unique_ptr<XSelectionOwner>> take(const char* selection, ClipboardContent content,
                                                         std::chrono::steady_clock::time_point deadline);
    // Stops serving; the selection goes with our connection.
    ~XSelectionOwner();
    XSelectionOwner(const XSelectionOwner&) = delete;
    XSelectionOwner& operator=(const XSelectionOwner&) = delete;

private:
    struct State;
    explicit XSelectionOwner(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    // Set by the serving thread once another owner took the selection (or serving ended).
    std::atomic<bool> lost_{false};
    std::thread thread_;
};

}  // namespace pv::platform::linux_impl
