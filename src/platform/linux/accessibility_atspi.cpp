#include "platform/linux/accessibility_atspi.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "common/text.hpp"

namespace pv::platform::linux_impl {

namespace {

// Nested unnamed containers looked through in one go; real toolkits stay far below it, a
// broken tree that points back at itself does not run away.
constexpr int kMaxLookThrough = 32;
// Queued bus messages handled before a search; an application flooding events cannot hold it.
constexpr int kMaxPendingMessages = 10000;

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, Unref>;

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

enum class View { Member, LookThrough, Hidden };

// One search over the tree. Applications that failed a call are passed over from then on.
class Walk {
public:
    Walk(AtspiAccessible* root, std::chrono::milliseconds call_limit, const std::string& needle, int search_depth,
         int collect_depth)
        : root_(root),
          call_limit_(call_limit),
          needle_(needle),
          search_depth_(search_depth),
          collect_depth_(collect_depth) {}

    AccessiblePtr search(AtspiAccessible* node, const std::string& name, int depth) {
        if (contains(to_lower(name), needle_)) return AccessiblePtr(static_cast<AtspiAccessible*>(g_object_ref(node)));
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

    void collect(AtspiAccessible* node, const std::string& name, int depth, std::vector<NamedElement>& out) {
        if (depth > collect_depth_) return;
        if (!name.empty()) {
            if (auto rect = extents(node)) out.push_back(NamedElement{name, *rect});
        }
        if (depth == collect_depth_) return;
        for_each_child(
            node, 0,
            [&](AtspiAccessible* child, const std::string& child_name) {
                collect(child, child_name, depth + 1, out);
                return false;
            },
            node == root_);
    }

    std::optional<std::string> name_of(AtspiAccessible* node) {
        NameCall call;
        call.text = atspi_accessible_get_name(node, &call.error);
        if (call.error || !call.text) {
            failed(node);
            return std::nullopt;
        }
        return std::string(call.text);
    }

private:
    bool passed_over(AtspiAccessible* node) const { return dead_.count(node->parent.app) != 0; }
    void failed(AtspiAccessible* node) { dead_.insert(node->parent.app); }

    // Cheapest reads first: most of a window's elements are scrolled away or on hidden pages,
    // and for those the state set alone decides. The name is read only for the others.
    View view_of(AtspiAccessible* node, std::string& name) {
        // This read reports no error: a failed call gives an empty set, known only by its time.
        auto start = std::chrono::steady_clock::now();
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) g_object_unref(states);
        if (!showing) {
            if (std::chrono::steady_clock::now() - start >= call_limit_) failed(node);
            return View::Hidden;
        }
        GError* error = nullptr;
        AtspiRole role = atspi_accessible_get_role(node, &error);
        if (error) {
            g_clear_error(&error);
            failed(node);
            return View::Hidden;
        }
        auto read = name_of(node);
        if (!read) return View::Hidden;
        name = std::move(*read);
        if (name.empty() && is_pure_container(role)) return View::LookThrough;
        return View::Member;
    }

    // Calls visit(child, name) for each child in the control view, in order, until it answers true.
    // The root's children are the applications, looked through to their windows.
    template <class Visit>
    bool for_each_child(AtspiAccessible* parent, int through, Visit&& visit, bool applications = false) {
        if (passed_over(parent)) return false;
        GError* error = nullptr;
        gint count = atspi_accessible_get_child_count(parent, &error);
        if (error) {
            g_clear_error(&error);
            failed(parent);
            return false;
        }
        for (gint i = 0; i < count; ++i) {
            if (passed_over(parent)) return false;
            AccessiblePtr child(atspi_accessible_get_child_at_index(parent, i, &error));
            if (error) {
                g_clear_error(&error);
                failed(parent);
                return false;
            }
            if (!child || passed_over(child.get())) continue;
            std::string name;
            View view = applications ? View::LookThrough : view_of(child.get(), name);
            switch (view) {
                case View::Member:
                    if (visit(child.get(), name)) return true;
                    break;
                case View::LookThrough:
                    if (through < kMaxLookThrough && for_each_child(child.get(), through + 1, visit)) return true;
                    break;
                case View::Hidden:
                    break;
            }
        }
        return false;
    }

    std::optional<ElementRect> extents(AtspiAccessible* node) {
        if (passed_over(node)) return std::nullopt;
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
        g_free(r);
        return rect;
    }

    AtspiAccessible* root_;
    std::chrono::milliseconds call_limit_;
    const std::string& needle_;
    int search_depth_;
    int collect_depth_;
    std::unordered_set<const void*> dead_;
};

}  // namespace

namespace {

// libatspi keeps one connection and one copy of the tree per process, shared by every instance.
std::mutex g_atspi_mutex;
GMainContext* g_atspi_context = nullptr;

bool connect_atspi() {
    static std::once_flag once;
    static bool initialised = false;
    // libatspi can be initialised once per process; after a failure (no accessibility bus) its
    // calls would abort the process, so it is never touched again.
    std::call_once(once, [] {
        int rc = atspi_init();
        initialised = rc == 0 || rc == 1;
        if (initialised) {
            // The tree's messages are ours to handle, on the searching thread, not the toolkit's
            // main loop's.
            g_atspi_context = g_main_context_new();
            atspi_set_main_context(g_atspi_context);
        }
    });
    return initialised;
}

// Brings libatspi's copy of the tree up to date: windows opened, names and states changed.
void handle_pending_messages() {
    for (int i = 0; i < kMaxPendingMessages && g_main_context_iteration(g_atspi_context, FALSE); ++i) {
    }
}

}  // namespace

struct AtspiAccessibility::Impl {
    std::chrono::milliseconds call_limit;
};

AtspiAccessibility::AtspiAccessibility(std::chrono::milliseconds call_limit) : impl_(std::make_unique<Impl>()) {
    impl_->call_limit = call_limit;
}

AtspiAccessibility::~AtspiAccessibility() = default;

std::optional<std::vector<NamedElement>> AtspiAccessibility::find_named_elements(const std::string& name_lower,
                                                                                 int search_depth,
                                                                                 int collect_depth) {
    std::lock_guard<std::mutex> g(g_atspi_mutex);
    if (search_depth < 1 || !connect_atspi()) return std::nullopt;
    // Without the zero, an application that registered in the last 15 s would get that long per
    // call, whatever the limit.
    atspi_set_timeout(static_cast<gint>(impl_->call_limit.count()), 0);
    handle_pending_messages();
    AccessiblePtr root(atspi_get_desktop(0));
    if (!root) return std::nullopt;
    Walk walk(root.get(), impl_->call_limit, name_lower, search_depth, collect_depth);
    auto root_name = walk.name_of(root.get());
    if (!root_name) return std::nullopt;
    AccessiblePtr found = walk.search(root.get(), *root_name, 1);
    if (!found) return std::nullopt;
    auto found_name = walk.name_of(found.get());
    std::vector<NamedElement> out;
    walk.collect(found.get(), found_name.value_or(""), 0, out);
    return out;
}

}  // namespace pv::platform::linux_impl
