#pragma once
// A part of a state that a higher layer defines: the holder only names the type, and the code
// that knows it makes the part on its first use. Shared, so a thread that took the part keeps
// it alive however long it runs.
#include <memory>
#include <mutex>

namespace pv {

template <class T>
class LazyPart {
public:
    // Every caller, from any thread, gets the same part.
    std::shared_ptr<T> get() const {
        std::call_once(once_, [this] { part_ = std::make_shared<T>(); });
        return part_;
    }

private:
    // Made on first use even through a const holder: the part is there from the start as far
    // as any caller can tell.
    mutable std::once_flag once_;
    mutable std::shared_ptr<T> part_;
};

}  // namespace pv
