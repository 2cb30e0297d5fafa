#include "platform/screen_capture.hpp"

#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoScreens final : public ScreenCapture {
public:
    Result<std::vector<ScreenInfo>> screens() override { return std::vector<ScreenInfo>{}; }
    Result<RgbaImage> grab(const ScreenInfo&) override { return Error{"no screen capture is available"}; }
};

Installed<ScreenCapture, NoScreens> g_capture;
}  // namespace

std::shared_ptr<ScreenCapture> screen_capture() { return g_capture.get(); }

void set_screen_capture(std::shared_ptr<ScreenCapture> capture) { g_capture.set(std::move(capture)); }

}  // namespace pv::platform
