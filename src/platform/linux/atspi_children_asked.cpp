#include "platform/linux/atspi_children_asked.hpp"

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

namespace pv::platform::linux_impl {

namespace {

// Far more than a GTK 4 window has on the way to a point. A level's calls go at once, so a wide
// one (a keypad, a grid of buttons) costs little; a list of thousands is not walked.
constexpr int kMaxLevels = 64;
constexpr std::size_t kMaxFrontier = 16;
constexpr std::size_t kMaxChildrenAsked = 512;

// An element as the bus names it.
struct Ref {
    std::string bus;
    std::string path;
};

struct MessageFree {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
struct PendingFree {
    void operator()(DBusPendingCall* p) const { dbus_pending_call_unref(p); }
};
using Message = std::unique_ptr<DBusMessage, MessageFree>;
using Pending = std::unique_ptr<DBusPendingCall, PendingFree>;

// Sends one call per element, all before any answer is awaited: the application answers them
// in one turn of its main loop. Null for a call that could not be sent.
std::vector<Pending> send_all(DBusConnection* bus, const std::vector<Ref>& refs, const char* interface,
                              const char* method, bool coords, int timeout_ms) {
    std::vector<Pending> out;
    for (const auto& r : refs) {
        Message m(dbus_message_new_method_call(r.bus.c_str(), r.path.c_str(), interface, method));
        DBusPendingCall* pending = nullptr;
        if (m && coords) {
            dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
            dbus_message_append_args(m.get(), DBUS_TYPE_UINT32, &screen, DBUS_TYPE_INVALID);
        }
        if (!m || !dbus_connection_send_with_reply(bus, m.get(), &pending, timeout_ms)) pending = nullptr;
        out.emplace_back(pending);
    }
    dbus_connection_flush(bus);
    return out;
}

// The answer to a call sent, once it came; null for an error or none in time.
Message answer(const Pending& pending) {
    if (!pending) return nullptr;
    dbus_pending_call_block(pending.get());
    Message reply(dbus_pending_call_steal_reply(pending.get()));
    if (reply && dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return nullptr;
    return reply;
}

// The children an answer to GetChildren lists, a(so).
std::vector<Ref> children_in(DBusMessage* reply) {
    std::vector<Ref> out;
    DBusMessageIter top, array;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY) return out;
    dbus_message_iter_recurse(&top, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        DBusMessageIter item;
        dbus_message_iter_recurse(&array, &item);
        const char* bus = nullptr;
        const char* path = nullptr;
        if (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&item, &bus);
            dbus_message_iter_next(&item);
            if (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_OBJECT_PATH)
                dbus_message_iter_get_basic(&item, &path);
        }
        if (bus && path) out.push_back({bus, path});
        dbus_message_iter_next(&array);
    }
    return out;
}

// The extents an answer to GetExtents gives, (iiii): none when empty.
std::optional<ElementRect> extents_in(DBusMessage* reply) {
    DBusMessageIter top, box;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    dbus_message_iter_recurse(&top, &box);
    dbus_int32_t v[4] = {};
    for (auto& value : v) {
        if (dbus_message_iter_get_arg_type(&box) != DBUS_TYPE_INT32) return std::nullopt;
        dbus_message_iter_get_basic(&box, &value);
        dbus_message_iter_next(&box);
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return ElementRect{v[0], v[1], v[0] + v[2] - 1, v[1] + v[3] - 1};
}

}  // namespace

int ask_children_toward(AtspiAccessible* window, std::int32_t x, std::int32_t y, CallBudget& budget) {
    AtspiApplication* app = window->parent.app;
    if (!app || !app->bus || !app->bus_name || !window->parent.path) return 0;
    DBusConnection* bus = app->bus;
    std::vector<Ref> frontier{{app->bus_name, window->parent.path}};
    int levels = 0;
    for (; levels < kMaxLevels && !frontier.empty(); ++levels) {
        if (!budget.next()) break;
        auto asked = send_all(bus, frontier, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", false,
                              static_cast<int>(budget.timeout().count()));
        std::vector<Ref> children;
        for (const auto& pending : asked) {
            Message reply = answer(pending);
            if (!reply) continue;
            auto more = children_in(reply.get());
            // A long list is no control's inside; its rows are not asked one by one.
            if (more.size() <= kMaxChildrenAsked) children.insert(children.end(), more.begin(), more.end());
        }
        if (children.empty() || !budget.next()) break;
        auto placed = send_all(bus, children, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents", true,
                               static_cast<int>(budget.timeout().count()));
        std::vector<Ref> next;
        for (std::size_t i = 0; i < children.size(); ++i) {
            Message reply = answer(placed[i]);
            // No extents at all: no place of its own (a stack's page), it stands for its children.
            const bool placeless = !reply;
            auto rect = reply ? extents_in(reply.get()) : std::nullopt;
            const bool holds = rect && x >= rect->left && x <= rect->right && y >= rect->top && y <= rect->bottom;
            if ((placeless || holds) && next.size() < kMaxFrontier) next.push_back(std::move(children[i]));
        }
        frontier = std::move(next);
    }
    return levels;
}

bool made_by_gtk4(AtspiAccessible* application, CallBudget& budget) {
    if (!budget.next()) return false;
    GError* error = nullptr;
    gchar* toolkit = atspi_accessible_get_toolkit_name(application, &error);
    g_clear_error(&error);
    bool gtk = toolkit && g_ascii_strcasecmp(toolkit, "GTK") == 0;
    g_free(toolkit);
    if (!gtk || !budget.next()) return false;
    gchar* version = atspi_accessible_get_toolkit_version(application, &error);
    g_clear_error(&error);
    const bool four = version && version[0] == '4';
    g_free(version);
    return four;
}

}  // namespace pv::platform::linux_impl
