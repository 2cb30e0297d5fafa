#include "platform/linux/embedded_origin.hpp"

#include <algorithm>
#include <climits>

namespace pv::platform::linux_impl {

namespace {

bool same_size(const ElementRect& a, const ElementRect& b) {
    return static_cast<std::int64_t>(a.right) - a.left == static_cast<std::int64_t>(b.right) - b.left &&
           static_cast<std::int64_t>(a.bottom) - a.top == static_cast<std::int64_t>(b.bottom) - b.top;
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

EmbeddedOrigin EmbeddedOrigin::below(const ElementRect& parent, const ElementRect& child) const {
    if (!same_size(parent, child) || (parent.left == child.left && parent.top == child.top)) return *this;
    return {dx + parent.left - child.left, dy + parent.top - child.top};
}

DevicePoint EmbeddedOrigin::asked(DevicePoint p) const { return {clamp32(p.x - dx), clamp32(p.y - dy)}; }

}  // namespace pv::platform::linux_impl
