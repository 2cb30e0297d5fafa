#include "platform/screen_capture.hpp"

#include <mutex>
#include <utility>

namespace pv::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<ScreenCapture> g_capture;

class NoScreens final : public ScreenCapture {
public:
    Result<std::vector<ScreenInfo>> screens() override { return std::vector<ScreenInfo>{}; }
    Result<RgbaImage> grab(const ScreenInfo&) override { return Error{"no screen capture is available"}; }
};
}  // namespace

std::shared_ptr<ScreenCapture> screen_capture() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_capture) g_capture = std::make_shared<NoScreens>();
    return g_capture;
}

void set_screen_capture(std::shared_ptr<ScreenCapture> capture) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_capture = std::move(capture);
}

}  // namespace pv::platform
