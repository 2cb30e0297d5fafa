/*
 * Fallback input source: run answers false at once and never calls either callback.
 */
#include "platform/input_source.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoInput final : public InputSource {
public:
    bool run(std::function<void(const RawInput&)>, std::function<void()>) override { return false; }
};

}  // namespace

std::shared_ptr<InputSource> no_input_source() { return std::make_shared<NoInput>(); }

}  // namespace pv::platform
