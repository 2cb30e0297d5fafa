#pragma once
// A selection's whole content read over a connection of our own: every target its owner lists,
// each kept with the type and format it was answered with, large ones taken in increments.
#include <chrono>
#include <cstddef>

#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace pv::platform::linux_impl {

// `selection` names it ("CLIPBOARD"). No owner gives no forms. A target the owner refuses is
// left out; an owner that gives none of its targets, answers too late or offers more than
// `max_bytes` in all is an error (a part of the content is not the content).
Result<ClipboardContent> read_selection(const char* selection, std::chrono::steady_clock::time_point deadline,
                                        std::size_t max_bytes);

}  // namespace pv::platform::linux_impl
