/*
 * Turns the accessibility bus's IsEnabled flag on while keep() keeps being called, and puts the
 * earlier value back after a quiet spell, on release() or on destruction. Each read or write opens
 * its own session-bus connection and makes a Properties call to org.a11y.Bus. The callers and a
 * timer thread share earlier_ and last_keep_ under one mutex. The thread waits until something is
 * announced, then until last_keep_ plus quiet_.
 */
#include "platform/linux/assistive_announcement.hpp"

#include <gio/gio.h>

namespace pv::platform::linux_impl {

namespace {

constexpr int kCallLimitMs = 500;
constexpr const char* kBus = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";

std::optional<bool> get_flag(GDBusConnection* bus, const char* name) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kBus, kPath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", kStatus, name), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::optional<bool> value;
    // A reply whose variant is not a boolean gives none, as an unreachable bus does.
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) value = g_variant_get_boolean(inner);
    g_variant_unref(inner);
    g_variant_unref(reply);
    return value;
}

bool set_flag(GDBusConnection* bus, const char* name, bool on) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kBus, kPath, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kStatus, name, g_variant_new_boolean(on)), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kCallLimitMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// The session bus, or null; a new connection each time, so a bus that went away is not kept.
GDBusConnection* session_bus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_clear_error(&error);
        return nullptr;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus) g_clear_error(&error);
    return bus;
}

class SessionStatus final : public AccessibilityStatus {
public:
    std::optional<bool> get(const char* flag) override {
        GDBusConnection* bus = session_bus();
        if (!bus) return std::nullopt;
        auto value = get_flag(bus, flag);
        g_object_unref(bus);
        return value;
    }
    bool set(const char* flag, bool on) override {
        GDBusConnection* bus = session_bus();
        if (!bus) return false;
        bool done = set_flag(bus, flag, on);
        g_object_unref(bus);
        return done;
    }
};

}  // namespace

std::unique_ptr<AccessibilityStatus> session_accessibility_status() { return std::make_unique<SessionStatus>(); }

AssistiveAnnouncement::AssistiveAnnouncement(std::chrono::milliseconds quiet,
                                             std::unique_ptr<AccessibilityStatus> status)
    : quiet_(quiet), status_(std::move(status)), timer_([this] { run(); }) {}

AssistiveAnnouncement::~AssistiveAnnouncement() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        ending_ = true;
        // The restore happens under the lock and before the join, so the thread cannot restore at
        // the same time; ending_ ends its loop.
        restore_locked();
    }
    wake_.notify_all();
    timer_.join();
}

bool AssistiveAnnouncement::keep() {
    std::lock_guard<std::mutex> g(mutex_);
    last_keep_ = std::chrono::steady_clock::now();
    // Already announcing: the new last_keep_ only pushes the restore back.
    if (earlier_) return true;
    auto is_enabled = status_->get("IsEnabled");
    if (!is_enabled) return false;
    // Turned off again later only when it was off.
    bool ok = *is_enabled || status_->set("IsEnabled", true);
    earlier_ = *is_enabled;
    wake_.notify_all();
    return ok;
}

void AssistiveAnnouncement::release() {
    std::lock_guard<std::mutex> g(mutex_);
    restore_locked();
}

bool AssistiveAnnouncement::announced() {
    std::lock_guard<std::mutex> g(mutex_);
    return earlier_.has_value();
}

void AssistiveAnnouncement::restore_locked() {
    if (!earlier_) return;
    // earlier_ is cleared whatever the write returns.
    if (!*earlier_) status_->set("IsEnabled", false);
    earlier_.reset();
}

void AssistiveAnnouncement::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        if (!earlier_) {
            wake_.wait(lock, [&] { return ending_ || earlier_.has_value(); });
            continue;
        }
        auto due = last_keep_ + quiet_;
        // With quiet_ at 5 s and a keep() at t, the thread sleeps until t+5 s. A keep() in between
        // moves last_keep_, so on waking due is recomputed and the thread sleeps again.
        if (std::chrono::steady_clock::now() >= due) restore_locked();
        else wake_.wait_until(lock, due);
    }
}

}  // namespace pv::platform::linux_impl
