#pragma once
// Announcing assistive technology on the desktop's accessibility bus, the way a screen reader
// does: org.a11y.Status IsEnabled and ScreenReaderEnabled on the session bus's org.a11y.Bus.
// Some toolkits expose their trees only while these are on: Qt watches them as they change;
// Chromium, Electron and Firefox read them when they start (Chromium and Electron also want
// --force-renderer-accessibility for their pages). GTK 3 and WebKitGTK expose theirs anyway.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pv::platform::linux_impl {

// The two flags of org.a11y.Status, "IsEnabled" and "ScreenReaderEnabled".
class AccessibilityStatus {
public:
    virtual ~AccessibilityStatus() = default;
    virtual std::optional<bool> get(const char* flag) = 0;  // none: the bus cannot be reached
    virtual bool set(const char* flag, bool on) = 0;
};

// The session bus's org.a11y.Bus, every call bounded.
std::unique_ptr<AccessibilityStatus> session_accessibility_status();

class AssistiveAnnouncement {
public:
    // Puts the earlier values back once `quiet` has passed without a call to keep().
    explicit AssistiveAnnouncement(std::chrono::milliseconds quiet = std::chrono::seconds(30),
                                   std::unique_ptr<AccessibilityStatus> status = session_accessibility_status());
    ~AssistiveAnnouncement();  // puts them back at once
    AssistiveAnnouncement(const AssistiveAnnouncement&) = delete;
    AssistiveAnnouncement& operator=(const AssistiveAnnouncement&) = delete;

    // Turns the announcement on (remembering what was there) or keeps it on a while longer.
    // False when the session bus or its accessibility status cannot be reached.
    bool keep();
    bool announced();

private:
    struct Earlier {
        bool is_enabled = false, screen_reader = false;
    };
    void restore_locked();
    void run();

    std::chrono::milliseconds quiet_;
    std::unique_ptr<AccessibilityStatus> status_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Earlier> earlier_;  // set while we announce
    std::chrono::steady_clock::time_point last_keep_;
    bool ending_ = false;
    std::thread timer_;
};

}  // namespace pv::platform::linux_impl
