/*
 * Keeps, for each popup id, the last non-empty list of items read from it and a count of readings
 * still on their way, all under one mutex. expect raises the count and read or missed lowers it,
 * waking waiters. wait blocks until the count reaches zero, and name_at looks up a point in the
 * kept items. expect creates the entry, so a read for a popup never expected is dropped.
 */
#include "platform/linux/popup_memory.hpp"

#include <algorithm>

namespace pv::platform::linux_impl {

namespace {
// Popups remembered: a menu bar's menus, a few lists and what they open.
constexpr std::size_t kKept = 16;
}  // namespace

void PopupMemory::expect(std::uint64_t popup, bool opened) {
    std::lock_guard<std::mutex> g(m_);
    Entry& e = popups_[popup];
    // A newly shown popup forgets its old items at once, so name_at answers none until its new
    // reading comes.
    if (opened) e.items.clear();
    ++e.expected;
    e.touched = std::chrono::steady_clock::now();
    // Eviction runs only here, where entries are added.
    forget_oldest();
}

void PopupMemory::read(std::uint64_t popup, std::vector<PopupItem> items) {
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = popups_.find(popup);
        if (it == popups_.end()) return;
        if (!items.empty()) it->second.items = std::move(items);
        // Clamped at zero, so a read or missed beyond what was expected leaves the count at zero
        // rather than negative.
        it->second.expected = std::max(0, it->second.expected - 1);
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    came_.notify_all();
}

void PopupMemory::missed(std::uint64_t popup) { read(popup, {}); }

bool PopupMemory::wait(std::uint64_t popup, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> g(m_);
    auto none_on_its_way = [&] {
        auto it = popups_.find(popup);
        return it == popups_.end() || it->second.expected == 0;
    };
    // False at once when nothing is pending, which tells the caller the kept items are not a fresh
    // reading.
    if (none_on_its_way()) return false;
    // wait_until returns the predicate's last value: true when the count reached zero before the
    // deadline, false on timeout.
    return came_.wait_until(g, deadline, none_on_its_way);
}

std::optional<std::string> PopupMemory::name_at(std::uint64_t popup, std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> g(m_);
    auto it = popups_.find(popup);
    if (it == popups_.end()) return std::nullopt;
    return item_name_at(it->second.items, x, y);
}

// The one touched longest ago, unless a reading of it is on its way.
void PopupMemory::forget_oldest() {
    while (popups_.size() > kKept) {
        auto oldest = popups_.end();
        for (auto it = popups_.begin(); it != popups_.end(); ++it)
            if (it->second.expected == 0 && (oldest == popups_.end() || it->second.touched < oldest->second.touched))
                oldest = it;
        // Every entry left has a reading pending, so none can go and the map stays above kKept
        // until one comes.
        if (oldest == popups_.end()) return;
        popups_.erase(oldest);
    }
}

}  // namespace pv::platform::linux_impl
