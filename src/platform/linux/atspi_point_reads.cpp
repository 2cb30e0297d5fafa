#include "platform/linux/atspi_point_reads.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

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

std::optional<ElementRect> read_extents(AtspiAccessible* node) {
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (!component) return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    std::optional<ElementRect> out;
    if (!error && r && r->width > 0 && r->height > 0 && r->x > INT32_MIN / 2 && r->y > INT32_MIN / 2) {
        auto edge = [](gint start, gint size) {
            std::int64_t e = static_cast<std::int64_t>(start) + size - 1;
            return static_cast<std::int32_t>(std::min<std::int64_t>(e, INT32_MAX));
        };
        out = ElementRect{r->x, r->y, edge(r->x, r->width), edge(r->y, r->height)};
    }
    g_clear_error(&error);
    if (r) g_free(r);
    return out;
}

}  // namespace pv::platform::linux_impl
