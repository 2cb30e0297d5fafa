#pragma once
// Announcing assistive technology on the desktop's accessibility bus: org.a11y.Status IsEnabled
// on the session bus's org.a11y.Bus. Some toolkits expose their trees only while it is on: Qt
// watches it as it changes; Chromium, Electron and Firefox read it when they start (Chromium and
// Electron also want --force-renderer-accessibility for their pages). GTK 3 and WebKitGTK expose
// theirs anyway.
//
// ScreenReaderEnabled is left alone: the bus's launcher keeps both flags in the desktop's
// settings, and there that one starts the desktop's screen reader.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pv::platform::linux_impl {

// The flags of org.a11y.Status, such as "IsEnabled".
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
    explicit AssistiveAnnouncement(std::chrono::milliseconds quiet = std::chrono::seconds(5),
                                   std::unique_ptr<AccessibilityStatus> status = session_accessibility_status());
    ~AssistiveAnnouncement();  // puts them back at once
    AssistiveAnnouncement(const AssistiveAnnouncement&) = delete;
    AssistiveAnnouncement& operator=(const AssistiveAnnouncement&) = delete;

    // Turns IsEnabled on (remembering what was there) or keeps it on a while longer.
    // False when the session bus or its accessibility status cannot be reached.
    bool keep();
    // Puts the earlier value back now. The bus's launcher writes the flag into the desktop's
    // settings, so it must not outlive our need of it, nor the process (which ends without
    // running destructors).
    void release();
    bool announced();

private:
    void restore_locked();
    void run();

    std::chrono::milliseconds quiet_;
    std::unique_ptr<AccessibilityStatus> status_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<bool> earlier_;  // IsEnabled before; set while we announce
    std::chrono::steady_clock::time_point last_keep_;
    bool ending_ = false;
    std::thread timer_;
};

}  // namespace pv::platform::linux_impl
