#include "platform/linux/window_stack_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr TimePoint kNever = TimePoint::max();
// How long a hidden or vanished window is remembered: far longer than an event waits for the
// stage that asks about it.
constexpr std::chrono::seconds kMemory{10};
constexpr std::size_t kSpansKept = 4;
constexpr std::size_t kTitlesKept = 4;
// Deeper than any window manager's frame; a broken tree cannot keep us walking.
constexpr int kMaxDepth = 8;
constexpr std::chrono::seconds kFirstSnapshotWait{2};

struct Span {
    TimePoint shown, hidden;
};

struct Title {
    TimePoint since;
    std::optional<std::string> text;
};

struct Entry {
    Window id = None;
    Window client = None;  // the application's window inside a frame; None until found
    int x = 0, y = 0, width = 0, height = 0, border = 0;
    bool input_only = false;
    bool override_redirect = false;
    std::vector<Span> spans;    // oldest first; the last stays open while shown
    std::vector<Title> titles;  // the client's titles, oldest first
    TimePoint gone = kNever;    // destroyed, or no longer a child of the root

    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width + 2 * border && py < y + height + 2 * border;
    }
    bool shown_at(TimePoint t) const {
        for (const auto& s : spans)
            if (s.shown <= t && t < s.hidden) return true;
        return false;
    }
    void show(TimePoint t) {
        if (!spans.empty() && spans.back().hidden == kNever) return;
        spans.push_back({t, kNever});
        if (spans.size() > kSpansKept) spans.erase(spans.begin());
    }
    void hide(TimePoint t) {
        if (!spans.empty() && spans.back().hidden == kNever) spans.back().hidden = t;
    }
    void retitle(TimePoint t, std::optional<std::string> text) {
        if (!titles.empty() && titles.back().text == text) return;
        titles.push_back({t, std::move(text)});
        if (titles.size() > kTitlesKept) titles.erase(titles.begin());
    }
    // The title it had at `t`; the first one known when it was only read later.
    std::optional<std::string> title_at(TimePoint t) const {
        const Title* best = titles.empty() ? nullptr : &titles.front();
        for (const auto& title : titles)
            if (title.since <= t) best = &title;
        return best ? best->text : std::nullopt;
    }
};

// The window carrying WM_STATE at or below `w`, nearest first; None when there is none.
Window client_below(Display* dpy, Window w, Atom wm_state) {
    std::vector<Window> level{w};
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window c : level) {
            if (has_property(dpy, c, wm_state)) return c;
            Window root = None, parent = None, *children = nullptr;
            unsigned int n = 0;
            XErrorTrap trap(dpy);
            Status got = XQueryTree(dpy, c, &root, &parent, &children, &n);
            bool ok = trap.ok();
            if (got && ok)
                for (unsigned int i = 0; i < n; ++i) next.push_back(children[i]);
            if (children) XFree(children);
        }
        level = std::move(next);
    }
    return None;
}

}  // namespace

struct X11WindowStack::Impl {
    PopupShown popup_shown;
    std::mutex m;
    std::condition_variable first_snapshot;
    std::vector<Entry> stack;  // bottom first
    bool ready = false;
    bool failed = false;
    std::atomic<bool> stop{false};
    // Signalled by the destructor, so the reader sleeps until the server or the stop has news.
    int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread reader;

    // Used by the reader thread only.
    Display* events = nullptr;
    Window root = None;
    Atom wm_state = None;
    Atom net_wm_name = None;

    std::mutex query_m;
    Display* query = nullptr;

    ~Impl() {
        close_x_display(query);
        if (wake_fd >= 0) close(wake_fd);
    }

    Entry* find(Window w) {
        for (auto& e : stack)
            if (e.id == w && e.gone == kNever) return &e;
        return nullptr;
    }
    Entry* find_client(Window w) {
        for (auto& e : stack)
            if (e.client == w && e.gone == kNever) return &e;
        return nullptr;
    }

    // Reads the window's attributes (a round trip, no lock held) into a new entry.
    std::optional<Entry> read_entry(Window w) {
        XWindowAttributes a{};
        XErrorTrap trap(events);
        Status got = XGetWindowAttributes(events, w, &a);
        if (!trap.ok() || !got) return std::nullopt;
        Entry e;
        e.id = w;
        e.x = a.x;
        e.y = a.y;
        e.width = a.width;
        e.height = a.height;
        e.border = a.border_width;
        e.input_only = a.c_class == InputOnly;
        e.override_redirect = a.override_redirect;
        return e;
    }

    // Finds the application's window of a shown root child, follows its title from now on and
    // reads the title it has. A window not (yet) managed is left to the lookup, which reads it
    // then.
    void follow_client(Window w, TimePoint now) {
        bool override_redirect = false;
        {
            std::lock_guard<std::mutex> g(m);
            Entry* e = find(w);
            if (!e) return;
            override_redirect = e->override_redirect;
        }
        if (override_redirect) {  // a popup: no title of its own
            std::lock_guard<std::mutex> g(m);
            if (Entry* e = find(w)) e->client = w;
            return;
        }
        Window client = client_below(events, w, wm_state);
        if (client == None) return;
        {
            XErrorTrap trap(events);
            XSelectInput(events, client, PropertyChangeMask);
            (void)trap.ok();
        }
        auto title = read_window_title(events, client);
        std::lock_guard<std::mutex> g(m);
        if (Entry* e = find(w)) {
            e->client = client;
            e->retitle(now, std::move(title));
        }
    }

    void add_on_top(Entry e) {
        std::lock_guard<std::mutex> g(m);
        // A number reused after the window it named was destroyed.
        stack.erase(std::remove_if(stack.begin(), stack.end(), [&](const Entry& o) { return o.id == e.id; }),
                    stack.end());
        stack.push_back(std::move(e));
    }

    void snapshot() {
        Window r = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        std::vector<Window> ids;
        {
            XErrorTrap trap(events);
            if (XQueryTree(events, root, &r, &parent, &children, &n) && trap.ok())
                ids.assign(children, children + n);
            if (children) XFree(children);
        }
        std::vector<Window> shown;
        for (Window w : ids) {
            auto e = read_entry(w);
            if (!e) continue;
            XWindowAttributes a{};
            XErrorTrap trap(events);
            if (XGetWindowAttributes(events, w, &a) && trap.ok() && a.map_state == IsViewable) {
                e->spans.push_back({TimePoint::min(), kNever});
                shown.push_back(w);
            }
            add_on_top(std::move(*e));
        }
        for (Window w : shown) follow_client(w, TimePoint::min());
    }

    void restack(Window w, Window above) {
        auto it = std::find_if(stack.begin(), stack.end(), [&](const Entry& e) { return e.id == w && e.gone == kNever; });
        if (it == stack.end()) return;
        Entry e = std::move(*it);
        stack.erase(it);
        if (above == None) {
            stack.insert(stack.begin(), std::move(e));
            return;
        }
        auto at = std::find_if(stack.begin(), stack.end(), [&](const Entry& o) { return o.id == above && o.gone == kNever; });
        stack.insert(at == stack.end() ? stack.end() : at + 1, std::move(e));
    }

    void forget_old(TimePoint now) {
        stack.erase(std::remove_if(stack.begin(), stack.end(),
                                   [&](const Entry& e) { return e.gone != kNever && now - e.gone > kMemory; }),
                    stack.end());
    }

    void handle(const XEvent& ev, TimePoint now) {
        switch (ev.type) {
            case CreateNotify:
                if (ev.xcreatewindow.parent == root)
                    if (auto e = read_entry(ev.xcreatewindow.window)) add_on_top(std::move(*e));
                break;
            case ReparentNotify:
                if (ev.xreparent.event != root) break;
                if (ev.xreparent.parent == root) {
                    if (auto e = read_entry(ev.xreparent.window)) add_on_top(std::move(*e));
                } else {
                    std::lock_guard<std::mutex> g(m);
                    if (Entry* e = find(ev.xreparent.window)) {
                        e->hide(now);
                        e->gone = now;
                    }
                }
                break;
            case DestroyNotify: {
                if (ev.xdestroywindow.event != root) break;
                std::lock_guard<std::mutex> g(m);
                if (Entry* e = find(ev.xdestroywindow.window)) {
                    e->hide(now);
                    e->gone = now;
                }
                forget_old(now);
                break;
            }
            case MapNotify: {
                if (ev.xmap.event != root) break;
                {
                    std::lock_guard<std::mutex> g(m);
                    Entry* e = find(ev.xmap.window);
                    if (!e) break;
                    e->override_redirect = ev.xmap.override_redirect;
                    e->show(now);
                }
                follow_client(ev.xmap.window, now);
                if (ev.xmap.override_redirect && popup_shown) popup_shown(ev.xmap.window, true);
                break;
            }
            case UnmapNotify: {
                if (ev.xunmap.event != root) break;
                std::lock_guard<std::mutex> g(m);
                if (Entry* e = find(ev.xunmap.window)) e->hide(now);
                break;
            }
            case ConfigureNotify: {
                if (ev.xconfigure.event != root) break;
                bool moved_popup = false;
                {
                    std::lock_guard<std::mutex> g(m);
                    Entry* e = find(ev.xconfigure.window);
                    if (!e) break;
                    const XConfigureEvent& c = ev.xconfigure;
                    moved_popup = c.override_redirect && e->shown_at(now) &&
                                  (e->x != c.x || e->y != c.y || e->width != c.width || e->height != c.height);
                    e->x = c.x;
                    e->y = c.y;
                    e->width = c.width;
                    e->height = c.height;
                    e->border = c.border_width;
                    e->override_redirect = c.override_redirect;
                    restack(c.window, c.above);
                }
                if (moved_popup && popup_shown) popup_shown(ev.xconfigure.window, false);
                break;
            }
            case GravityNotify: {
                if (ev.xgravity.event != root) break;
                std::lock_guard<std::mutex> g(m);
                if (Entry* e = find(ev.xgravity.window)) {
                    e->x = ev.xgravity.x;
                    e->y = ev.xgravity.y;
                }
                break;
            }
            case CirculateNotify: {
                if (ev.xcirculate.event != root) break;
                std::lock_guard<std::mutex> g(m);
                auto it = std::find_if(stack.begin(), stack.end(),
                                       [&](const Entry& e) { return e.id == ev.xcirculate.window && e.gone == kNever; });
                if (it == stack.end()) break;
                Entry e = std::move(*it);
                stack.erase(it);
                if (ev.xcirculate.place == PlaceOnTop) stack.push_back(std::move(e));
                else stack.insert(stack.begin(), std::move(e));
                break;
            }
            case PropertyNotify: {
                const Window w = ev.xproperty.window;
                if (w == root || (ev.xproperty.atom != XA_WM_NAME && ev.xproperty.atom != net_wm_name)) break;
                auto title = read_window_title(events, w);
                std::lock_guard<std::mutex> g(m);
                if (Entry* e = find_client(w)) e->retitle(now, std::move(title));
                break;
            }
            default:
                break;
        }
    }

    void run() {
        events = open_x_display();
        if (!events) {
            std::lock_guard<std::mutex> g(m);
            failed = true;
            first_snapshot.notify_all();
            return;
        }
        root = DefaultRootWindow(events);
        wm_state = XInternAtom(events, "WM_STATE", False);
        net_wm_name = XInternAtom(events, "_NET_WM_NAME", False);
        XSelectInput(events, root, SubstructureNotifyMask);
        snapshot();
        {
            std::lock_guard<std::mutex> g(m);
            ready = true;
            first_snapshot.notify_all();
        }
        const int fd = ConnectionNumber(events);
        while (!stop) {
            while (XPending(events) > 0) {
                XEvent ev;
                XNextEvent(events, &ev);
                handle(ev, Clock::now());
            }
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            // Without the stop's signal, a look at the stop flag now and then.
            (void)poll(p, wake_fd >= 0 ? 2 : 1, wake_fd >= 0 ? -1 : 100);
        }
        close_x_display(events);
    }
};

X11WindowStack::X11WindowStack(PopupShown popup_shown) : impl_(std::make_unique<Impl>()) {
    impl_->popup_shown = std::move(popup_shown);
    impl_->reader = std::thread([impl = impl_.get()] { impl->run(); });
}

X11WindowStack::~X11WindowStack() {
    impl_->stop = true;
    if (impl_->wake_fd >= 0) {
        const std::uint64_t one = 1;
        (void)!write(impl_->wake_fd, &one, sizeof one);
    }
    if (impl_->reader.joinable()) impl_->reader.join();
}

std::optional<TopWindow> X11WindowStack::top_window_at(std::int32_t x, std::int32_t y,
                                                       std::chrono::steady_clock::time_point when) {
    Impl& s = *impl_;
    TopWindow out;
    bool override_redirect = false;
    bool titled = false;
    Window frame = None;
    {
        std::unique_lock<std::mutex> g(s.m);
        if (!s.first_snapshot.wait_for(g, kFirstSnapshotWait, [&] { return s.ready || s.failed; }) || s.failed)
            return std::nullopt;
        for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
            if (it->input_only || !it->shown_at(when) || !it->contains(x, y)) continue;
            frame = it->id;
            out.id = it->client != None ? it->client : it->id;
            override_redirect = it->override_redirect;
            titled = !it->titles.empty();
            if (titled) out.title = it->title_at(when);
            break;
        }
    }
    if (frame == None) return std::nullopt;
    if (titled || override_redirect) return out;
    // Shown before its client was found: read it now.
    std::lock_guard<std::mutex> g(s.query_m);
    if (!s.query) s.query = open_x_display();
    if (!s.query) return out;
    Window client = client_below(s.query, frame, XInternAtom(s.query, "WM_STATE", False));
    if (client == None) client = frame;
    out.id = client;
    out.title = read_window_title(s.query, client);
    return out;
}

}  // namespace pv::platform::linux_impl
