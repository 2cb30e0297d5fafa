#include "platform/linux/accessibility_atspi.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "platform/linux/accessibility_hit_atspi.hpp"
#include "platform/linux/assistive_announcement.hpp"
#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/atspi_point_reads.hpp"
#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/x11_window_boxes.hpp"

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Nested unnamed containers looked through in one go; real toolkits stay far below it, a
// broken tree that points back at itself does not run away.
constexpr int kMaxLookThrough = 32;
// Above this many children (a table's cells, a long list's rows) only those in sight are
// read: the first few (headers), then the run of children from the one at the top of the
// visible area on, until a run of this many lies outside it.
constexpr gint kManyChildren = 64;
constexpr gint kLeadingChildren = 8;
constexpr gint kOutsideRun = 16;
// Points down the visible area's left edge tried to find the child at its top.
constexpr int kHitProbes = 8;
// Rows, and columns, of a table read in sight at most: far more than any screen shows.
constexpr gint kMaxSpanInSight = 512;
// Levels from an element up to its window; deeper means a tree that points back at itself.
constexpr int kMaxParents = 64;

// The text and the error of one string call, freed on leaving.
struct NameCall {
    gchar* text = nullptr;
    GError* error = nullptr;
    ~NameCall() {
        g_free(text);
        g_clear_error(&error);
    }
};

bool is_pure_container(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_REDUNDANT_OBJECT:
        case ATSPI_ROLE_UNKNOWN:
        case ATSPI_ROLE_INVALID:
            return true;
        default:
            return false;
    }
}

// Web engines put unnamed boxes between a window and its page that say they are not showing
// while the page inside them is (WebKitGTK's fillers and scroll pane).
bool may_wrap_showing_content(AtspiRole role) {
    return is_pure_container(role) || role == ATSPI_ROLE_SCROLL_PANE;
}

bool overlaps(const ElementRect& a, const ElementRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

enum class View { Member, LookThrough, Hidden };

// One search over the tree, bounded as a whole by its deadline and call by call by the call
// limit. Applications that failed a call are passed over from then on.
class Walk {
public:
    Walk(AtspiAccessible* root, milliseconds call_limit, Clock::time_point deadline, const std::string& needle,
         int search_depth, int collect_depth)
        : root_(root),
          call_limit_(call_limit),
          deadline_(deadline),
          needle_(needle),
          search_depth_(search_depth),
          collect_depth_(collect_depth) {}

    bool expired() const { return Clock::now() >= deadline_; }

    AccessiblePtr search(AtspiAccessible* node, const std::string& name, int depth) {
        if (contains(to_lower(name), needle_)) return ref(node);
        if (depth >= search_depth_) return nullptr;
        AccessiblePtr found;
        for_each_child(
            node, 0,
            [&](AtspiAccessible* child, const std::string& child_name) {
                found = search(child, child_name, depth + 1);
                return found != nullptr;
            },
            node == root_);
        return found;
    }

    // Rectangles come out in device pixels, through the window's geometry; below a GTK 4
    // popover shown in one of `popups` (the application's popup windows), through its own.
    void collect(AtspiAccessible* node, const std::string& name, int depth, const AccessibleGeometry& geometry,
                 const std::vector<DeviceBox>& popups, std::vector<NamedElement>& out) {
        if (depth > collect_depth_) return;
        if (!name.empty()) {
            if (auto rect = extents(node)) out.push_back(NamedElement{name, geometry.to_screen(*rect)});
        }
        if (depth == collect_depth_) return;
        for_each_child(
            node, 0,
            [&](AtspiAccessible* child, const std::string& child_name) {
                if (auto popover = popover_geometry(node, child, geometry, popups)) {
                    // What lies inside it is in sight, wherever the window's area is.
                    auto area = area_;
                    set_area(extents(child));
                    collect(child, child_name, depth + 1, *popover, {}, out);
                    set_area(area);
                } else {
                    collect(child, child_name, depth + 1, geometry, popups, out);
                }
                return false;
            },
            node == root_);
    }

    // The geometry of `node`, reached from `above` through unnamed containers, when it lies in
    // a GTK 4 popover shown in one of the popups: the popover is the first on the way down that
    // fits one, counted from its parent (the widget that opened it).
    std::optional<AccessibleGeometry> popover_geometry(AtspiAccessible* above, AtspiAccessible* node,
                                                       const AccessibleGeometry& window,
                                                       const std::vector<DeviceBox>& popups) {
        if (popups.empty()) return std::nullopt;
        std::vector<AccessiblePtr> way;  // upwards
        way.push_back(ref(node));
        for (int i = 0; i < kMaxLookThrough && bound(way.back().get()); ++i) {
            GError* error = nullptr;
            AccessiblePtr parent(atspi_accessible_get_parent(way.back().get(), &error));
            if (error || !parent) {
                g_clear_error(&error);
                return std::nullopt;
            }
            const bool top = parent.get() == above;
            way.push_back(std::move(parent));
            if (top) break;
        }
        if (way.back().get() != above) return std::nullopt;
        std::optional<ElementRect> opener = extents(above);
        for (std::size_t i = way.size() - 1; i-- > 0 && opener;) {
            auto rect = extents(way[i].get());
            if (!rect) return std::nullopt;
            for (const auto& box : popups)
                if (auto g = fit_popover(window, *opener, *rect, box)) return g;
            opener = rect;
        }
        return std::nullopt;
    }

    std::optional<std::string> name_of(AtspiAccessible* node) {
        if (!bound(node)) return std::nullopt;
        NameCall call;
        call.text = atspi_accessible_get_name(node, &call.error);
        if (call.error || !call.text) {
            failed(node);
            return std::nullopt;
        }
        return std::string(call.text);
    }

    std::optional<ElementRect> extents(AtspiAccessible* node) {
        if (!bound(node)) return std::nullopt;
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (!component) return std::nullopt;
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (error || !r) {
            g_clear_error(&error);
            if (r) g_free(r);
            failed(node);
            return std::nullopt;
        }
        // Inclusive edges, computed wide so no extents can overflow.
        auto edge = [](gint start, gint size) {
            std::int64_t e = static_cast<std::int64_t>(start) + size - 1;
            if (e < INT32_MIN) e = INT32_MIN;
            if (e > INT32_MAX) e = INT32_MAX;
            return static_cast<std::int32_t>(e);
        };
        ElementRect rect{r->x, r->y, edge(r->x, r->width), edge(r->y, r->height)};
        bool empty = r->width <= 0 || r->height <= 0;
        g_free(r);
        if (empty) rect.right = rect.left - 1;
        return rect;
    }

    static bool has_place(AtspiAccessible* node) {
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (component) g_object_unref(component);
        return component != nullptr;
    }

    // The window an element belongs to: the last ancestor below its application.
    AccessiblePtr window_of(AtspiAccessible* node) {
        AccessiblePtr at = ref(node);
        for (int i = 0; i < kMaxParents && bound(at.get()); ++i) {
            GError* error = nullptr;
            AccessiblePtr parent(atspi_accessible_get_parent(at.get(), &error));
            if (error) {
                g_clear_error(&error);
                return nullptr;
            }
            if (!parent || parent.get() == root_) return nullptr;  // the root or an application
            if (!bound(parent.get())) return nullptr;
            AtspiRole role = atspi_accessible_get_role(parent.get(), &error);
            if (error) {
                g_clear_error(&error);
                return nullptr;
            }
            if (role == ATSPI_ROLE_APPLICATION) return at;
            at = std::move(parent);
        }
        return nullptr;
    }

    // The visible area of the window being searched: what lies outside it is not looked into
    // for hidden wrappers.
    void set_area(std::optional<ElementRect> area) { area_ = area; }

private:
    bool passed_over(AtspiAccessible* node) const { return dead_.count(node->parent.app) != 0; }
    void failed(AtspiAccessible* node) { dead_.insert(node->parent.app); }

    // Before each call into an application: none once the deadline has passed or the
    // application is passed over, else a time-out of the call limit or what is left.
    bool bound(AtspiAccessible* node) {
        if (passed_over(node)) return false;
        auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        auto limit = std::min(left, call_limit_);
        if (limit != set_limit_) {
            set_atspi_call_timeout(limit);
            set_limit_ = limit;
        }
        return true;
    }

    // Timed: a failed state read reports no error, only an empty set after the time-out.
    bool showing(AtspiAccessible* node) {
        if (!bound(node)) return false;
        auto start = Clock::now();
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        bool on = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        bool visible = states && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
        if (states) g_object_unref(states);
        if (!on && !visible && Clock::now() - start >= set_limit_) failed(node);
        if (!on && visible && !reports_showing(node)) on = drawn_in_area(node);
        return on;
    }

    // GTK 4 says "showing" of its windows only, never of what is inside them.
    bool reports_showing(AtspiAccessible* node) {
        const void* app = node->parent.app;
        if (auto it = reports_showing_.find(app); it != reports_showing_.end()) return it->second;
        bool reports = true;
        GError* error = nullptr;
        // The toolkit is a property of the application's own object.
        AccessiblePtr application(bound(node) ? atspi_accessible_get_application(node, &error) : nullptr);
        g_clear_error(&error);
        if (application && bound(node)) {
            NameCall toolkit, version;
            toolkit.text = atspi_accessible_get_toolkit_name(application.get(), &toolkit.error);
            if (toolkit.text && g_ascii_strcasecmp(toolkit.text, "GTK") == 0)
                version.text = atspi_accessible_get_toolkit_version(application.get(), &version.error);
            reports = !(version.text && version.text[0] == '4');
        }
        reports_showing_[app] = reports;
        return reports;
    }

    // Where showing is not said, a visible element stands for a showing one when it has a place
    // inside the window's visible area.
    bool drawn_in_area(AtspiAccessible* node) {
        // One without a place of its own (GTK 4's stack page, which holds the page shown) is
        // where its content is; that content's own places decide.
        if (!has_place(node)) return true;
        auto rect = extents(node);
        return rect && rect->right >= rect->left && rect->bottom >= rect->top && (!area_ || overlaps(*rect, *area_));
    }

    // Cheapest reads first: most of a window's elements are scrolled away or on hidden pages,
    // and for those the state set and the role decide. The name is read only for the others.
    View view_of(AtspiAccessible* node, std::string& name, bool known_showing) {
        bool shown = known_showing || showing(node);
        if (!bound(node)) return View::Hidden;
        GError* error = nullptr;
        AtspiRole role = atspi_accessible_get_role(node, &error);
        if (error) {
            g_clear_error(&error);
            failed(node);
            return View::Hidden;
        }
        if (!shown) {
            if (!may_wrap_showing_content(role)) return View::Hidden;
            auto rect = extents(node);
            if (!rect || rect->right < rect->left || rect->bottom < rect->top) return View::Hidden;
            if (area_ && !overlaps(*rect, *area_)) return View::Hidden;
            auto read = name_of(node);
            return read && read->empty() ? View::LookThrough : View::Hidden;
        }
        auto read = name_of(node);
        if (!read) return View::Hidden;
        name = std::move(*read);
        // A container named after its class (GTK 4) is as good as unnamed.
        if (names_nothing(name) && is_pure_container(role)) return View::LookThrough;
        return View::Member;
    }

    AccessiblePtr child_at(AtspiAccessible* parent, gint index) {
        if (!bound(parent)) return nullptr;
        GError* error = nullptr;
        AccessiblePtr child(atspi_accessible_get_child_at_index(parent, index, &error));
        if (error) {
            g_clear_error(&error);
            failed(parent);
            return nullptr;
        }
        return child;
    }

    // The index of the child of `parent` under the point (the hit itself or its ancestor).
    std::optional<gint> child_index_at(AtspiAccessible* parent, AtspiComponent* component, gint x, gint y) {
        if (!bound(parent)) return std::nullopt;
        GError* error = nullptr;
        AccessiblePtr at(atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error));
        if (error) {
            g_clear_error(&error);
            return std::nullopt;
        }
        for (int i = 0; at && i < kMaxParents && bound(at.get()); ++i) {
            AccessiblePtr up(atspi_accessible_get_parent(at.get(), &error));
            if (error) {
                g_clear_error(&error);
                return std::nullopt;
            }
            if (up.get() == parent) {
                gint index = atspi_accessible_get_index_in_parent(at.get(), &error);
                if (error) {
                    g_clear_error(&error);
                    return std::nullopt;
                }
                return index;
            }
            at = std::move(up);
        }
        return std::nullopt;
    }

    // The children of a parent with very many that lie in sight: within both its extents and
    // the window's visible area. Toolkits report the rows of a long table as showing whether
    // scrolled into view or not (GTK gives those out of view no position at all), so the place
    // decides, and a hit test at the top of the visible area tells where the rows in view begin.
    // None when the parent cannot be hit-tested.
    std::optional<std::vector<AccessiblePtr>> children_in_sight(AtspiAccessible* parent, gint count) {
        auto own = extents(parent);
        if (!own) return std::nullopt;
        ElementRect sight = *own;
        if (area_) {
            sight.left = std::max(sight.left, area_->left);
            sight.top = std::max(sight.top, area_->top);
            sight.right = std::min(sight.right, area_->right);
            sight.bottom = std::min(sight.bottom, area_->bottom);
        }
        std::vector<AccessiblePtr> out;
        if (sight.right < sight.left || sight.bottom < sight.top) return out;  // nothing of it in sight
        if (auto cells = table_cells_in_sight(parent, sight)) return cells;
        AtspiComponent* component = atspi_accessible_get_component_iface(parent);
        if (!component) return std::nullopt;
        std::optional<gint> first;
        const std::int64_t height = static_cast<std::int64_t>(sight.bottom) - sight.top + 1;
        const gint x = static_cast<gint>(sight.left + std::min<std::int64_t>(4, (sight.right - sight.left) / 2));
        for (int k = 0; k < kHitProbes && !first; ++k) {
            const gint y = static_cast<gint>(sight.top + height * k / kHitProbes);
            if (auto index = child_index_at(parent, component, x, y); index && *index >= kLeadingChildren)
                first = index;
        }
        g_object_unref(component);
        auto in_sight = [&](AtspiAccessible* child) { return lies_in(child, sight); };
        for (gint i = 0; i < std::min(count, kLeadingChildren); ++i)
            if (AccessiblePtr child = child_at(parent, i); child && in_sight(child.get())) out.push_back(std::move(child));
        if (!first) return out.empty() ? std::nullopt : std::optional(std::move(out));
        // Rows partly in sight above the probe's hit, then onwards.
        gint begin = *first;
        while (begin > kLeadingChildren) {
            AccessiblePtr before = child_at(parent, begin - 1);
            if (!before || !in_sight(before.get())) break;
            --begin;
        }
        int outside = 0;
        for (gint i = begin; i < count && outside < kOutsideRun && !expired(); ++i) {
            AccessiblePtr child = child_at(parent, i);
            if (child && in_sight(child.get())) {
                out.push_back(std::move(child));
                outside = 0;
            } else {
                ++outside;
            }
        }
        return out;
    }

    bool lies_in(AtspiAccessible* child, const ElementRect& sight) {
        auto r = extents(child);
        return r && r->right >= r->left && overlaps(*r, sight);
    }

    // The cells of a table that lie in sight, row by row, after the first few children (its
    // headers) in sight: from the row and column of a cell hit near the top left of the sight,
    // rows down and columns across while their cells lie in sight. By rows and columns, since a
    // sheet's rows in sight lie thousands of indices apart. None when the parent is no table
    // or no cell of it is hit in sight.
    std::optional<std::vector<AccessiblePtr>> table_cells_in_sight(AtspiAccessible* parent, const ElementRect& sight) {
        std::unique_ptr<AtspiTable, Unref> table(atspi_accessible_get_table_iface(parent));
        if (!table || !bound(parent)) return std::nullopt;
        GError* error = nullptr;
        const gint rows = atspi_table_get_n_rows(table.get(), &error);
        if (!error && bound(parent)) {
            const gint columns = atspi_table_get_n_columns(table.get(), &error);
            if (!error && rows > 0 && columns > 0) return cells_in_sight(parent, table.get(), rows, columns, sight);
        }
        g_clear_error(&error);
        return std::nullopt;
    }

    std::optional<std::vector<AccessiblePtr>> cells_in_sight(AtspiAccessible* parent, AtspiTable* table, gint rows,
                                                             gint columns, const ElementRect& sight) {
        GError* error = nullptr;
        auto cell = [&](gint row, gint column) -> AccessiblePtr {
            if (!bound(parent)) return nullptr;
            AccessiblePtr at(atspi_table_get_accessible_at(table, row, column, &error));
            if (error) {
                g_clear_error(&error);
                return nullptr;
            }
            return at;
        };
        auto cell_in_sight = [&](gint row, gint column) {
            AccessiblePtr at = cell(row, column);
            return at && lies_in(at.get(), sight);
        };
        // The first cell down the left edge of the sight: the top may be headers.
        AtspiComponent* component = atspi_accessible_get_component_iface(parent);
        if (!component) return std::nullopt;
        gint top = -1, left = -1;
        const std::int64_t height = static_cast<std::int64_t>(sight.bottom) - sight.top + 1;
        const gint x = static_cast<gint>(sight.left + std::min<std::int64_t>(4, (sight.right - sight.left) / 2));
        for (int k = 0; k < kHitProbes && top < 0; ++k) {
            const gint y = static_cast<gint>(sight.top + height * k / kHitProbes);
            auto index = child_index_at(parent, component, x, y);
            if (!index || !bound(parent)) continue;
            gint row = atspi_table_get_row_at_index(table, *index, &error);
            gint column = error ? -1 : atspi_table_get_column_at_index(table, *index, &error);
            g_clear_error(&error);
            if (row >= 0 && column >= 0 && row < rows && column < columns) {
                top = row;
                left = column;
            }
        }
        g_object_unref(component);
        if (top < 0) return std::nullopt;
        // Rows and columns partly in sight before the hit one, then those onwards.
        while (top > 0 && cell_in_sight(top - 1, left)) --top;
        while (left > 0 && cell_in_sight(top, left - 1)) --left;
        gint bottom = top, right = left;
        while (bottom + 1 < rows && bottom - top + 1 < kMaxSpanInSight && cell_in_sight(bottom + 1, left)) ++bottom;
        while (right + 1 < columns && right - left + 1 < kMaxSpanInSight && cell_in_sight(top, right + 1)) ++right;
        // Merged cells answer for several places, and the first children may be cells too.
        std::vector<AccessiblePtr> out;
        std::unordered_set<AtspiAccessible*> taken;
        auto add = [&](AccessiblePtr at) {
            if (at && taken.insert(at.get()).second) out.push_back(std::move(at));
        };
        for (gint i = 0; i < kLeadingChildren; ++i)
            if (AccessiblePtr child = child_at(parent, i); child && lies_in(child.get(), sight)) add(std::move(child));
        for (gint row = top; row <= bottom && !expired(); ++row)
            for (gint column = left; column <= right; ++column) add(cell(row, column));
        return out;
    }

    // The showing children of a parent with very many, through its Collection interface; none
    // when the application does not offer it.
    std::optional<std::vector<AccessiblePtr>> showing_children(AtspiAccessible* parent) {
        AtspiCollection* collection = atspi_accessible_get_collection_iface(parent);
        if (!collection) return std::nullopt;
        AtspiStateSet* states = atspi_state_set_new(nullptr);
        atspi_state_set_add(states, ATSPI_STATE_SHOWING);
        AtspiMatchRule* rule =
            atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                                 ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
        g_object_unref(states);
        std::optional<std::vector<AccessiblePtr>> out;
        if (bound(parent)) {
            GError* error = nullptr;
            // Direct children only (no traversal): each keeps its place and depth in the walk.
            GArray* matches =
                atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 0, FALSE, &error);
            if (error) {
                g_clear_error(&error);
            } else if (matches) {
                out.emplace();
                for (guint i = 0; i < matches->len; ++i)
                    out->emplace_back(g_array_index(matches, AtspiAccessible*, i));
                g_array_free(matches, TRUE);
            }
        }
        g_object_unref(rule);
        g_object_unref(collection);
        return out;
    }

    // Calls visit(child, name) for each child in the control view, in order, until it answers true.
    // The root's children are the applications, looked through to their windows.
    template <class Visit>
    bool for_each_child(AtspiAccessible* parent, int through, Visit&& visit, bool applications = false) {
        if (!bound(parent)) return false;
        GError* error = nullptr;
        gint count = atspi_accessible_get_child_count(parent, &error);
        if (error) {
            g_clear_error(&error);
            failed(parent);
            return false;
        }
        auto take = [&](AccessiblePtr child, bool known_showing) {
            if (!child || passed_over(child.get())) return false;
            std::string name;
            View view = applications ? View::LookThrough : view_of(child.get(), name, known_showing);
            switch (view) {
                case View::Member:
                    return visit(child.get(), name);
                case View::LookThrough:
                    return through < kMaxLookThrough && for_each_child(child.get(), through + 1, visit);
                case View::Hidden:
                    return false;
            }
            return false;
        };
        if (count > kManyChildren && !applications) {
            // In sight first; else what the application itself says is showing.
            if (auto seen = children_in_sight(parent, count)) {
                for (auto& child : *seen)
                    if (take(std::move(child), false)) return true;
                return false;
            }
            if (auto shown = showing_children(parent)) {
                for (auto& child : *shown)
                    if (take(std::move(child), true)) return true;
                return false;
            }
        }
        for (gint i = 0; i < count; ++i) {
            if (!bound(parent)) return false;
            AccessiblePtr child(atspi_accessible_get_child_at_index(parent, i, &error));
            if (error) {
                g_clear_error(&error);
                failed(parent);
                return false;
            }
            if (applications) {
                if (child && for_each_window(child.get(), through, visit)) return true;
                continue;
            }
            if (take(std::move(child), false)) return true;
        }
        return false;
    }

    // An application's windows, each searched with its own extents as the visible area.
    template <class Visit>
    bool for_each_window(AtspiAccessible* application, int through, Visit& visit) {
        if (!bound(application)) return false;
        GError* error = nullptr;
        gint count = atspi_accessible_get_child_count(application, &error);
        if (error) {
            g_clear_error(&error);
            failed(application);
            return false;
        }
        for (gint i = 0; i < count && bound(application); ++i) {
            AccessiblePtr window(atspi_accessible_get_child_at_index(application, i, &error));
            if (error) {
                g_clear_error(&error);
                failed(application);
                return false;
            }
            if (!window || passed_over(window.get())) continue;
            std::string name;
            View view = view_of(window.get(), name, false);
            if (view == View::Hidden) continue;
            set_area(extents(window.get()));
            bool found = view == View::Member ? visit(window.get(), name)
                                              : through < kMaxLookThrough &&
                                                    for_each_child(window.get(), through + 1, visit);
            set_area(std::nullopt);
            if (found) return true;
        }
        return false;
    }

    AtspiAccessible* root_;
    milliseconds call_limit_;
    Clock::time_point deadline_;
    const std::string& needle_;
    int search_depth_;
    int collect_depth_;
    milliseconds set_limit_{-1};
    std::optional<ElementRect> area_;
    std::unordered_set<const void*> dead_;
    std::unordered_map<const void*, bool> reports_showing_;
};

}  // namespace


struct AtspiAccessibility::Impl {
    milliseconds call_limit;
    AssistiveAnnouncement announcement;
    X11WindowBoxes windows;
    std::unique_ptr<AtspiPointHit> hits;

    static guint pid_of(AtspiAccessible* window) {
        GError* error = nullptr;
        guint pid = atspi_accessible_get_process_id(window, &error);
        if (error) {
            g_clear_error(&error);
            pid = 0;
        }
        return pid;
    }

    // From a window's accessible coordinates to device pixels.
    AccessibleGeometry geometry_of(Walk& walk, AtspiAccessible* window, const ElementRect& frame) {
        auto title = walk.name_of(window);
        return fit_geometry(frame, windows.of(pid_of(window), title.value_or("")));
    }

    // The popups (menus, lists) the window's application shows now.
    std::vector<DeviceBox> popups_of(AtspiAccessible* window) { return windows.popups_of(pid_of(window)); }
};

AtspiAccessibility::AtspiAccessibility(milliseconds call_limit) : impl_(std::make_unique<Impl>()) {
    impl_->call_limit = call_limit;
    impl_->hits = std::make_unique<AtspiPointHit>(call_limit);
}

AtspiAccessibility::~AtspiAccessibility() = default;

std::optional<std::vector<NamedElement>> AtspiAccessibility::find_named_elements(const std::string& name_lower,
                                                                                 int search_depth,
                                                                                 int collect_depth,
                                                                                 milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    std::lock_guard<std::mutex> g(atspi_lock());
    if (search_depth < 1 || budget.count() <= 0 || !connect_atspi_once()) return std::nullopt;
    impl_->announcement.keep();
    handle_atspi_messages();
    AccessiblePtr root(atspi_get_desktop(0));
    if (!root) return std::nullopt;
    Walk walk(root.get(), impl_->call_limit, deadline, name_lower, search_depth, collect_depth);
    auto root_name = walk.name_of(root.get());
    if (!root_name) return std::nullopt;
    AccessiblePtr found = walk.search(root.get(), *root_name, 1);
    if (!found || walk.expired()) return std::nullopt;
    auto found_name = walk.name_of(found.get());
    // The found element's window gives the visible area and the geometry of what is collected.
    AccessibleGeometry geometry;
    std::vector<DeviceBox> popups;
    bool found_window = false;
    if (AccessiblePtr window = walk.window_of(found.get())) {
        found_window = window.get() == found.get();
        auto frame = walk.extents(window.get());
        walk.set_area(frame);
        if (frame) geometry = impl_->geometry_of(walk, window.get(), *frame);
        popups = impl_->popups_of(window.get());
    }
    std::vector<NamedElement> out;
    walk.collect(found.get(), found_name.value_or(""), 0, geometry, popups, out);
    // The found element leads the list when it was collected at all.
    if (found_window && !out.empty() && out.front().name == found_name) out.front().window = true;
    // A collection cut short by the deadline would be a wrong answer, not a smaller one.
    if (walk.expired()) return std::nullopt;
    // Found: this lookup is over, and the announcement with it.
    impl_->announcement.release();
    return out;
}

std::optional<PointHit> AtspiAccessibility::hit_test(std::int32_t x, std::int32_t y, milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    std::lock_guard<std::mutex> g(atspi_lock());
    if (budget.count() <= 0 || !connect_atspi_once()) return std::nullopt;
    return impl_->hits->hit(x, y, deadline, impl_->windows);
}

}  // namespace pv::platform::linux_impl
