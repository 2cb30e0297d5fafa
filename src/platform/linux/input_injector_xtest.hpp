#pragma once
// Synthetic input through the XTest extension of the X server. The connection is opened on the
// first event and kept; without an X server or without XTest every call answers false.
#include <memory>
#include <mutex>

#include "platform/input_injector.hpp"

namespace pv::platform::linux_impl {

class XTestInputInjector final : public InputInjector {
public:
    XTestInputInjector();
    ~XTestInputInjector() override;
    bool move_to(double x, double y) override;
    bool button(MouseButton button, bool press) override;
    bool wheel_down() override;
    bool key(InjectedKey key, bool press) override;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
