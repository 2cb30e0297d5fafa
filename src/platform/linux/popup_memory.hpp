#pragma once
// What each popup showed, read while it was open. A menu item pressed and let go at once closes
// its menu within a few milliseconds, long before the click's name is asked: GTK 3 then parks
// the items far off, GTK 4 takes the popover out of the tree. The reading made as the popup
// opened still tells what was under the pointer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/popup_items_atspi.hpp"

namespace pv::platform::linux_impl {

class PopupMemory {
public:
    // A reading of the popup is on its way. `opened`: the popup was shown anew, so what it
    // showed before is forgotten; else it moved or changed size and the old reading stands
    // until the new one comes.
    void expect(std::uint64_t popup, bool opened);
    // The reading expected last came: kept unless empty (then the one before stands).
    void read(std::uint64_t popup, std::vector<PopupItem> items);
    // A reading expected will not come.
    void missed(std::uint64_t popup);
    // Waits until no reading of the popup is on its way, or the deadline. True when one was on
    // its way and came: it was read just now.
    bool wait(std::uint64_t popup, std::chrono::steady_clock::time_point deadline);
    // The name of what the popup showed at the point when last read.
    std::optional<std::string> name_at(std::uint64_t popup, std::int32_t x, std::int32_t y);

private:
    struct Entry {
        std::vector<PopupItem> items;
        int expected = 0;
        std::chrono::steady_clock::time_point touched;
    };
    void forget_oldest();

    std::mutex m_;
    std::condition_variable came_;
    std::map<std::uint64_t, Entry> popups_;
};

}  // namespace pv::platform::linux_impl
