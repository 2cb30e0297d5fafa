#include "platform/screen_capture.hpp"

#include <algorithm>
#include <memory>

namespace pv::platform {

namespace {

class NoScreens final : public ScreenCapture {
public:
    Result<std::vector<ScreenInfo>> screens() override { return std::vector<ScreenInfo>{}; }
    Result<RgbaImage> grab(const ScreenInfo&) override { return Error{"no screen capture is available"}; }
};

}  // namespace

std::shared_ptr<ScreenCapture> no_screen_capture() { return std::make_shared<NoScreens>(); }

void put_first_screen_first(std::vector<ScreenInfo>& screens) {
    auto first = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.x == 0 && s.y == 0; });
    if (first == screens.end())
        first = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.primary; });
    if (first != screens.end()) std::rotate(screens.begin(), first, first + 1);
}

}  // namespace pv::platform
