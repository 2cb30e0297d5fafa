#pragma once
// Global input observed through the RECORD extension on two connections: one carries the
// recorded data, the other makes the requests (the data connection may make none). RECORD only
// observes, so no event is ever held back or changed.
#include "platform/input_source.hpp"

namespace pv::platform::linux_impl {

class XRecordInputSource final : public InputSource {
public:
    // False without an X server or without RECORD.
    bool run(std::function<void(const RawInput&)> on_event, std::function<void()> on_caught_up) override;
};

}  // namespace pv::platform::linux_impl
