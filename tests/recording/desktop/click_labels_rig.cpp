/*
 * Implements the fixture's helpers that read what the recording and the test application logged,
 * and drive the desktop through xdotool and the driver's line protocol. Each reader re-reads its
 * whole file on every call: events come from the session log, and controls, origins and clicks
 * come from the application's log, so an answer reflects that file at that moment. click_in_turn,
 * stop_and_process and replay_only_pattern poll those readers with bounded waits.
 * replay_only_pattern expects an earlier stop that wrote exactly one pattern file.
 */
#include "desktop/click_labels_rig.hpp"

#include <sstream>

// Last: Xlib's macros (Status, None) would hide names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pv::test {

// Looks for the _NET_SUPPORTING_WM_CHECK property on the root window; with only_if_exists set to
// True, the atom is None when no client has interned it yet, and then no property is looked up at
// all.
bool window_manager_running(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // The display counts as managed only when exactly one window value comes back.
        found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                   &after, &data) == Success &&
                n == 1;
        if (data) XFree(data);
    }
    XCloseDisplay(dpy);
    return found;
}

std::vector<std::string> ClickLabelsDesktop::click_labels() const {
    std::vector<std::string> out;
    for (const auto& c : events("Click")) {
        const json::Value* label = c.find("label");
        // A missing or non-string label becomes "(none)", so there is one entry per logged click
        // and indexes line up with the clicks.
        out.push_back(label && label->is_string() ? label->text : "(none)");
    }
    return out;
}

std::vector<Control> ClickLabelsDesktop::controls_named(const std::vector<std::string>& names) const {
    std::vector<Control> out;
    const auto all = controls();
    for (const auto& n : names) {
        out.push_back(named(all, n));
        // named answers an empty Control for an absent name, so a mismatch means the window lacks
        // it. FAIL() returns from the lambda only, which lets this non-void method record the
        // fatal failure and then return an empty list.
        if (out.back().name != n) {
            [&] { FAIL() << "the window has no " << n; }();
            return {};
        }
    }
    return out;
}

void ClickLabelsDesktop::click_in_turn(const std::vector<Control>& list) {
    // Counting from the clicks already logged lets this run mid-recording: with 2 logged before,
    // the third control (i = 2) waits for 5 clicks. A failed ASSERT leaves only this function, so
    // callers check HasFatalFailure.
    const std::size_t before = events("Click").size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        xdo({"mousemove", std::to_string(list[i].cx()), std::to_string(list[i].cy()), "click", "1"});
        ASSERT_TRUE(wait_until([&] { return events("Click").size() == before + i + 1; }, 10s))
            << "no click on " << list[i].name;
    }
}

std::vector<std::string> ClickLabelsDesktop::clicked_in_app() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(app_log_).value_or(""));
    for (std::string l; std::getline(in, l);)
        if (l.rfind("clicked ", 0) == 0) out.push_back(l.substr(8));
    return out;
}

std::string ClickLabelsDesktop::ask(const std::string& line) {
    auto reply = driver_->ask(line);
    // A missing reply becomes "(no reply)", which compares unequal to every answer expected here.
    return reply.value_or("(no reply)");
}

void ClickLabelsDesktop::stop_and_process() {
    auto stopped = ask(R"({"cmd":"stop_session"})");
    ASSERT_EQ(stopped.rfind("{\"ok\":", 0), 0u) << stopped;
    // Polls for up to 120 s until the status reads {"ok":false}, which is taken as post-processing
    // over.
    ASSERT_TRUE(wait_until([&] { return ask(R"({"cmd":"get_processing_status"})") == R"({"ok":false})"; }, 120s))
        << "post-processing never ended";
}

namespace {

// Half-open: a point on the right or bottom edge lies outside.
bool inside(const Control& c, int x, int y) { return x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height; }

}  // namespace

std::string ClickLabelsDesktop::move_window_away(const std::string& title_part, const std::vector<Control>& recorded,
                                                 const std::vector<std::pair<int, int>>& places) {
    // The window manager keeps a window on the screen, so a big one may land short of the
    // place asked; then the next place.
    const std::string pid = std::to_string(app_->pid());
    // Stays the answer when no place produced a move with all controls re-reported.
    std::string collision = "never moved";
    for (const auto& [px, py] : places) {
        const auto before = origin_in(app_log_);
        xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", title_part, "windowmove", "--sync",
             "%1", std::to_string(px), std::to_string(py)});
        // A place is skipped when the origin did not change or the controls did not all re-report
        // within 10 s.
        if (!wait_until([&] { return origin_in(app_log_) != before && controls().size() == app_controls_; }, 10s))
            continue;
        // Settled: the window reports after each burst of moves.
        std::size_t length = 0;
        // The timer restarts whenever the log's length changes. Settled means 700 ms without
        // growth and a full control count, bounded at 5 s.
        auto quiet_since = std::chrono::steady_clock::now();
        wait_until(
            [&] {
                const std::size_t now = read_file(app_log_).value_or("").size();
                if (now != length) {
                    length = now;
                    quiet_since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quiet_since > 700ms && controls().size() == app_controls_;
            },
            5s);
        collision.clear();
        const auto moved = controls();
        // The window manager lets a window hang off the screen's edge.
        for (const auto& c : moved)
            if (collision.empty() &&
                (c.x < 0 || c.y < 0 || c.x + c.width > kScreenWidth || c.y + c.height > kScreenHeight))
                collision = c.name + " is off the screen";
        // Only a control with the same name whose new rectangle covers its recorded centre
        // collides, and only the first reason is kept.
        for (const auto& r : recorded)
            for (const auto& c : moved)
                if (collision.empty() && c.name == r.name && inside(c, r.cx(), r.cy()))
                    collision = r.name + "'s recorded point " + std::to_string(r.cx()) + "," + std::to_string(r.cy()) +
                                " lies on " + c.name + " at " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                std::to_string(c.width) + "x" + std::to_string(c.height);
        // The first clear place ends the search; otherwise the last place's reason is answered.
        if (collision.empty()) break;
    }
    return collision;
}

std::vector<std::string> ClickLabelsDesktop::replay_only_pattern() {
    std::vector<std::string> replayed;
    const auto patterns = pattern_files();
    EXPECT_EQ(patterns.size(), 1u);
    // With more than one file, the first in directory order is replayed.
    if (patterns.empty()) return replayed;
    const auto clicks_before = clicked_in_app().size();
    // The pattern id is the file name without its extension.
    const std::string id = patterns.front().stem().string();
    EXPECT_EQ(ask(R"({"cmd":"start_replay","args":{"patternId":")" + id + R"(","variables":{}}})"), R"({"ok":null})");
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = ask(R"({"cmd":"get_replay_status"})");
            return status.find("\"thread_alive\":false") != std::string::npos;
        },
        120s))
        << "the replay never ended: " << status;
    const auto final_status = json::parse(status);
    EXPECT_TRUE(final_status && final_status->find("ok")) << status;
    if (final_status && final_status->find("ok")) {
        const json::Value& s = *final_status->find("ok");
        EXPECT_EQ(s.find("current_action")->text, "Replay complete! ✓") << status;
        EXPECT_TRUE(s.find("error")->is_null()) << status;
    }
    auto all = clicked_in_app();
    // Keeps only the clicks logged after the replay began; the clamp keeps the start inside the
    // list.
    replayed.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(clicks_before, all.size())), all.end());
    return replayed;
}

}  // namespace pv::test
