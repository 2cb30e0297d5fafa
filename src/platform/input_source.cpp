#include "platform/input_source.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoInput final : public InputSource {
public:
    bool run(std::function<void(const RawInput&)>) override { return false; }
};

Installed<InputSource, NoInput> g_source;
}  // namespace

std::shared_ptr<InputSource> no_input_source() { return std::make_shared<NoInput>(); }

std::shared_ptr<InputSource> input_source() { return g_source.get(); }

void set_input_source(std::shared_ptr<InputSource> source) { g_source.set(std::move(source)); }

}  // namespace pv::platform
