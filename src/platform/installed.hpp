#pragma once
// The process-wide slot of one platform interface: the program installs the platform's
// implementation at start, tests install fakes; until then a harmless fallback answers.
#include <memory>
#include <mutex>
#include <utility>

namespace pv::platform {

template <class Interface, class Fallback>
class Installed {
public:
    std::shared_ptr<Interface> get() {
        std::lock_guard<std::mutex> g(mutex_);
        if (!value_) value_ = std::make_shared<Fallback>();
        return value_;
    }
    void set(std::shared_ptr<Interface> value) {
        std::lock_guard<std::mutex> g(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Interface> value_;
};

}  // namespace pv::platform
