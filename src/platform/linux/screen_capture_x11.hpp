#pragma once
// Screens from XRandR monitors (the first screen first, put_first_screen_first; without RandR the root window is the one
// screen), grabbed with MIT-SHM, or XGetImage where shared memory is refused. Pixels are
// converted by the visual's channel masks, not by an assumed byte order.
#include <memory>
#include <mutex>

#include "platform/screen_capture.hpp"

namespace pv::platform::linux_impl {

class X11ScreenCapture final : public ScreenCapture {
public:
    // use_shm false forces the XGetImage path (tests of the fallback).
    explicit X11ScreenCapture(bool use_shm = true);
    ~X11ScreenCapture() override;

    Result<std::vector<ScreenInfo>> screens() override;
    Result<RgbaImage> grab(const ScreenInfo& screen) override;
    Result<ScreenInfo> desktop() override;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
