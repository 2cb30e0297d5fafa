#include "platform/input_source.hpp"

#include <mutex>
#include <utility>

namespace pv::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<InputSource> g_source;

class NoInput final : public InputSource {
public:
    bool run(std::function<void(const RawInput&)>) override { return false; }
};
}  // namespace

std::shared_ptr<InputSource> input_source() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_source) g_source = std::make_shared<NoInput>();
    return g_source;
}

void set_input_source(std::shared_ptr<InputSource> source) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_source = std::move(source);
}

}  // namespace pv::platform
