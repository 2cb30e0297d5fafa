#include "platform/linux/atspi_point_reads.hpp"

namespace pv::platform::linux_impl {

std::optional<std::string> read_name(AtspiAccessible* node) {
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_name(node, &error);
    std::optional<std::string> out;
    if (!error && text) out.emplace(text);
    g_free(text);
    g_clear_error(&error);
    return out;
}

AccessiblePtr read_child_at_point(AtspiAccessible* node, std::int32_t x, std::int32_t y) {
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (!component) return nullptr;
    GError* error = nullptr;
    AtspiAccessible* child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error) {
        g_clear_error(&error);
        if (child) g_object_unref(child);
        return nullptr;
    }
    return AccessiblePtr(child);
}

}  // namespace pv::platform::linux_impl
