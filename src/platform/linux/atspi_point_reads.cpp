/*
 * Wraps single libatspi reads of one node, turning a GError into an empty result and releasing
 * every object the library hands back. The budgeted forms first ask the CallBudget for a step, and
 * that step sets the time-out the next libatspi call uses; when the budget refuses, no bus call is
 * made. read_name and read_extents are the unbudgeted cores behind name_of and extents_of. Two
 * string tests set apart names that GTK 4 builds from a widget's class.
 */
#include "platform/linux/atspi_point_reads.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <utility>

namespace pv::platform::linux_impl {

std::optional<std::string> read_name(AtspiAccessible* node) {
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_name(node, &error);
    std::optional<std::string> out;
    // A name read together with an error is dropped even when text came back; g_free and
    // g_clear_error both accept null, so they run on every path.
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
        // On error any child returned is released here; otherwise the returned reference passes to
        // the AccessiblePtr, which is null when nothing is at the point.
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
        // The inclusive far edge is computed in 64 bits and then clamped: x 100 with width 50
        // gives 149, while an origin near INT32_MAX with a large width stops at INT32_MAX instead
        // of wrapping.
        auto edge = [](gint start, gint size) {
            std::int64_t e = static_cast<std::int64_t>(start) + size - 1;
            return static_cast<std::int32_t>(std::min<std::int64_t>(e, INT32_MAX));
        };
        out = ElementRect{r->x, r->y, edge(r->x, r->width), edge(r->y, r->height)};
    }
    g_clear_error(&error);
    // The rect is a plain allocation, freed on every path whether it was used or not.
    if (r) g_free(r);
    return out;
}

std::optional<std::string> name_of(AtspiAccessible* node, CallBudget& budget) {
    if (!budget.next()) return std::nullopt;
    return read_name(node);
}

std::optional<std::string> label_name_of(AtspiAccessible* node, CallBudget& budget) {
    if (!budget.next()) return std::nullopt;
    GError* error = nullptr;
    GArray* relations = atspi_accessible_get_relation_set(node, &error);
    // An error is dropped here; only whether a relation set came back decides what follows.
    g_clear_error(&error);
    if (!relations) return std::nullopt;
    AccessiblePtr label;
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* r = g_array_index(relations, AtspiRelation*, i);
        // Only the first target of the first labelled-by relation is kept, and the AccessiblePtr
        // takes its reference; every relation, kept or not, is unreferenced.
        if (!label && atspi_relation_get_relation_type(r) == ATSPI_RELATION_LABELLED_BY &&
            atspi_relation_get_n_targets(r) > 0)
            label.reset(atspi_relation_get_target(r, 0));
        g_object_unref(r);
    }
    g_array_free(relations, TRUE);
    if (!label) return std::nullopt;
    // The label's name costs a second budget step, so a label found just as the budget runs out
    // still gives none.
    return name_of(label.get(), budget);
}

std::optional<ElementRect> extents_of(AtspiAccessible* node, CallBudget& budget) {
    if (!budget.next()) return std::nullopt;
    return read_extents(node);
}

bool has_place(AtspiAccessible* node) {
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    // Only the presence of the interface decides; its reference is dropped at once, and since no
    // bus call is made, no budget is used.
    if (component) g_object_unref(component);
    return component != nullptr;
}

namespace {

// One bus call within the budget: none when the budget is spent or the call fails.
template <typename Call>
auto budgeted(CallBudget& budget, Call call) -> std::optional<decltype(call(std::declval<GError**>()))> {
    // Answers none both when the budget refuses and on a GError; a value returned together with an
    // error is discarded (an AccessiblePtr is released as it goes out of scope).
    if (!budget.next()) return std::nullopt;
    GError* error = nullptr;
    auto value = call(&error);
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<AtspiComponentLayer> layer_of(AtspiAccessible* node, CallBudget& budget) {
    // The step is spent before the component check, so a node without a component still uses up
    // part of the budget.
    if (!budget.next()) return std::nullopt;
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (!component) return std::nullopt;
    GError* error = nullptr;
    AtspiComponentLayer layer = atspi_component_get_layer(component, &error);
    g_object_unref(component);
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return layer;
}

std::optional<AtspiRole> role_of(AtspiAccessible* node, CallBudget& budget) {
    return budgeted(budget, [&](GError** error) { return atspi_accessible_get_role(node, error); });
}

std::optional<gint> child_count(AtspiAccessible* node, CallBudget& budget) {
    return budgeted(budget, [&](GError** error) { return atspi_accessible_get_child_count(node, error); });
}

AccessiblePtr child_at(AtspiAccessible* node, gint index, CallBudget& budget) {
    auto child = budgeted(
        budget, [&](GError** error) { return AccessiblePtr(atspi_accessible_get_child_at_index(node, index, error)); });
    // A refused or failed read and a null answer all come back as null.
    return child ? std::move(*child) : nullptr;
}

AccessiblePtr parent_of(AtspiAccessible* node, CallBudget& budget) {
    auto parent =
        budgeted(budget, [&](GError** error) { return AccessiblePtr(atspi_accessible_get_parent(node, error)); });
    return parent ? std::move(*parent) : nullptr;
}

bool is_class_name(const std::string& name) {
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto alnum = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // A class name needs the prefix Gtk or Adw, then an upper-case letter, then only ASCII letters
    // and digits: GtkBuiltinIcon passes; Gtklabel, "Gtk" alone and "Gtk Label" do not.
    const bool toolkit_prefix = name.compare(0, 3, "Gtk") == 0 || name.compare(0, 3, "Adw") == 0;
    if (name.size() < 4 || !toolkit_prefix || !upper(name[3])) return false;
    return std::all_of(name.begin(), name.end(), alnum);
}

bool names_nothing(const std::string& name) {
    // An empty name counts as blank because all_of over nothing is true; taking each char as
    // unsigned char keeps isspace defined for bytes above 127.
    const bool blank = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return blank || is_class_name(name);
}

}  // namespace pv::platform::linux_impl
