/*
 * Runs one replay on its thread. run_replay wraps the ports so they stop with the shared status.
 * Replay::run counts down three seconds, then takes the steps in order. Each step whose
 * application is one of two fixed names is skipped; otherwise the application is brought to the
 * front and the step performed as a scroll, click, type or wait. Every status change goes through
 * the stop's write and is echoed to status_written. A stop ends the run and leaves the stop's text
 * in place, and any other exception ends the replay with an error in the status.
 */
#include "replay/replay_engine.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/text.hpp"
#include "recording/recorder.hpp"
#include "replay/brain_choice.hpp"
#include "replay/paste_text.hpp"
#include "replay/press_and_release.hpp"
#include "replay/replay_frame.hpp"
#include "replay/replay_stop.hpp"
#include "replay/target_finding.hpp"

namespace pv::replay {

using learning::BehaviorStep;
using platform::InjectedKey;
using platform::MouseButton;

// Variables are replaced one at a time in map order, so a value put in by an earlier name can be
// replaced by a later one: with {"A": "B", "B": "x"}, "A" becomes "B" and then "x".
Result<std::string> apply_variables(std::string text, const std::map<std::string, std::string>& variables,
                                    std::size_t limit) {
    const Error too_long{"the text to type grows past " + std::to_string(limit) +
                         " bytes once its variables are filled in"};
    // Also checked up front because an empty map, or only empty names, never goes through append.
    if (text.size() > limit) return too_long;
    for (const auto& [name, value] : variables) {
        // An empty name occurs everywhere and would never finish.
        if (name.empty()) continue;
        std::string out;
        std::size_t from = 0;
        // Checked before each piece goes in, so the text never outgrows the limit in memory.
        auto append = [&](std::string_view piece) {
            // out never exceeds limit, so limit - out.size() cannot wrap, while out.size() +
            // piece.size() could.
            if (piece.size() > limit - out.size()) return false;
            out += piece;
            return true;
        };
        // The search runs over the old text, so a value that holds its own name is not expanded
        // again in the same pass.
        for (std::size_t at; (at = text.find(name, from)) != std::string::npos; from = at + name.size()) {
            if (!append(std::string_view(text).substr(from, at - from)) || !append(value)) return too_long;
        }
        if (!append(std::string_view(text).substr(from))) return too_long;
        text = std::move(out);
    }
    return text;
}

namespace {

bool is_skipped_app(const std::string& app) { return app == "Program Manager" || app == "Parvolin"; }

std::uint64_t clamp_ms(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return std::clamp(v, lo, hi); }

class Replay {
public:
    // `ports` stop with `stop`.
    Replay(ReplayContext& ctx, ReplayPorts& ports, const ReplayStop& stop) : ctx_(ctx), ports_(ports), stop_(stop) {}

    void run() {
        // Three status texts, one second apart, before the first step.
        for (int n = 3; n >= 1; --n) {
            set_action("Starting in " + std::to_string(n) + " seconds...");
            sleep(1000);
        }
        const std::uint64_t total = ctx_.total_steps;
        for (std::size_t i = 0; i < ctx_.steps.size(); ++i) {
            const BehaviorStep& step = ctx_.steps[i];
            // Steps are numbered by position, so skipped steps still use a number and the counter
            // can jump.
            const std::uint64_t t = i + 1;
            const std::string app = app_name_from_title(step.window_title);
            if (is_skipped_app(app)) continue;
            const std::string prefix = "Step " + std::to_string(t) + "/" + std::to_string(total) + ": ";
            write([&](replay::ReplayStatus& s) {
                s.current_step = t;
                s.current_action = prefix + "Opening " + app + "...";
            });
            // A failed bring_up has already ended the replay with its error, so run only returns.
            if (!bring_up(app)) return;
            sleep(300);
            set_action(prefix + step.action_type + " in " + app);
            perform(step, app);
            // The 800 ms pause comes only between this step and a next one that will be performed.
            if (i + 1 < ctx_.steps.size() && !is_skipped_app(app_name_from_title(ctx_.steps[i + 1].window_title)))
                sleep(800);
        }
        write([](replay::ReplayStatus& s) {
            s.running = false;
            s.current_action = "Replay complete! \u2713";
        });
    }

private:
    // A stopped replay writes nothing more: the stop's own text stays.
    template <class F>
    void write(F change) {
        const replay::ReplayStatus copy = stop_.write(change);
        // status_written is optional and receives the status as this write left it.
        if (ports_.status_written) ports_.status_written(copy);
    }
    void set_action(std::string text) {
        write([&](replay::ReplayStatus& s) { s.current_action = std::move(text); });
    }
    void sleep(std::uint64_t ms) { ports_.clock->sleep_ms(ms); }

    std::optional<std::string> foreground_title() { return recording::active_window_title(*ports_.foreground); }

    // False when the application never came and the replay has ended.
    bool bring_up(const std::string& app) {
        const std::string app_lower = to_lower(app);
        // The application is already in front when the name from the title equals it, or the title
        // contains it (both lowered).
        if (auto title = foreground_title()) {
            if (to_lower(app_name_from_title(*title)) == app_lower || contains(to_lower(*title), app_lower))
                return true;
        }
        if (find_and_raise(app)) {
            // After a raise, up to ten checks 500 ms apart (about 5 s), matched by names_match
            // rather than containment.
            for (int i = 0; i < 10; ++i) {
                sleep(500);
                auto title = foreground_title();
                if (title && names_match(app_name_from_title(*title), app)) return true;
            }
        }
        set_action("Waiting for " + app + " \u2014 please open it manually");
        // Then up to 30 checks 500 ms apart (about 15 s) for the user to open it.
        for (int i = 0; i < 30; ++i) {
            sleep(500);
            auto title = foreground_title();
            if (title && contains(to_lower(*title), app_lower)) return true;
        }
        write([&](replay::ReplayStatus& s) {
            s.running = false;
            s.error = "Could not open " + app + ". Replay stopped.";
        });
        return false;
    }

    // The desktop's window list stands in for the taskbar's buttons: a window found there is
    // activated; a text recognised on the screen is clicked. A window that cannot be activated
    // (it is gone, or the request could not be sent) leaves it to the screen text at once.
    bool find_and_raise(const std::string& app) {
        for (const auto& w : ports_.windows->windows()) {
            // An untitled window has no name to match, as an unnamed element would not be listed.
            if (w.title.empty() || !names_match(w.title, app)) continue;
            if (ports_.windows->activate(w.id)) return true;
            // Only the first matching titled window is tried; if it cannot be activated, the loop
            // stops and screen text is used.
            break;
        }
        for (const auto& label : ports_.screen_text->ocr_screen()) {
            if (!names_match(label.text, app)) continue;
            ports_.input->move_to(label.x, label.y);
            sleep(100);
            // The first recognised text matching the name is clicked, and true only means the
            // click went out; bring_up's title checks decide the rest.
            press_for(ports_, MouseButton::Left, 50);
            return true;
        }
        return false;
    }

    void perform(const BehaviorStep& step, const std::string& app) {
        if (step.action_type == "scroll") {
            // A scroll_count of 0 still scrolls once.
            const std::uint32_t n = step.scroll_count == 0 ? 1 : step.scroll_count;
            for (std::uint32_t i = 0; i < n; ++i) {
                ports_.input->wheel_down();
                sleep(100);
            }
        } else if (step.action_type == "click") {
            click(step, app);
        } else if (step.action_type == "type") {
            type(step);
        } else {
            // Any other action type is a wait of its duration clamped to 200..1500 ms; 5000
            // becomes 1500.
            sleep(clamp_ms(step.duration_ms, 200, 1500));
        }
    }
    void click(const BehaviorStep& step, const std::string& app) {
        // Missing coordinates become 0. That rules out the middle click, but the 0 is still passed
        // to click_element.
        const double x = step.click_x.value_or(0), y = step.click_y.value_or(0);
        // A middle click is sent only when the step recorded one and both coordinates are
        // positive.
        if (step.middle_click_count > 0 && x > 0 && y > 0) {
            ports_.input->move_to(x, y);
            sleep(100);
            press_for(ports_, MouseButton::Middle, 50);
        }
        const auto labels = ports_.screen_text->ocr_screen();
        std::optional<std::string> description;
        if (auto vision = ports_.models->find_vision_model()) {
            if (auto frame = capture_replay_frame(*ports_.screens, ports_.frame_folder))
                description = ports_.models->describe_screen(*frame, *vision);
        }
        if (description) ports_.diagnostics->line("Vision context: " + cut_utf8(*description, 100));
        // The rule is chosen up front but used only when the advice path did not click.
        const auto best = choose_brain_rule(ports_.brain->load().rules, app, labels, ctx_.goal);
        const auto model = ports_.models->find_text_model();

        bool clicked = false;
        // The answer is only shown: whatever it says, the step's own label is what gets clicked.
        if (model && description && !step.click_labels.empty()) {
            const std::string& label = step.click_labels.front();
            if (auto answer = ports_.models->ask_click_advice(ctx_.goal, app, *description, label, *model)) {
                ports_.diagnostics->line("AI reasoning: " + *answer);
                if (click_element(ports_, label, app, x, y)) {
                    // Success or failure is recorded against the application and the label
                    // actually tried.
                    ports_.brain->record_success(app, label);
                    set_action("AI + clicking '" + label + "' in " + app);
                    clicked = true;
                } else {
                    ports_.brain->record_failure(app, label);
                }
            }
        }
        if (!clicked && best && best->action_target) {
            const std::string& target = *best->action_target;
            set_action("Brain: clicking '" + target + "' in " + app);
            if (click_element(ports_, target, app, x, y)) {
                ports_.brain->record_success(app, target);
                clicked = true;
            } else {
                ports_.brain->record_failure(app, target);
            }
        }
        // Last resort when neither path clicked; its result is not looked at.
        if (!clicked) (void)click_step_fallback(ports_, step);
        // The wait after a click is clamped to 300..2000 ms.
        sleep(clamp_ms(step.duration_ms, 300, 2000));
    }

    void type(const BehaviorStep& step) {
        // A type step with no text is a 500 ms wait.
        if (!step.typed_text) {
            sleep(500);
            return;
        }
        auto expanded = apply_variables(*step.typed_text, ctx_.variables);
        // A text that outgrows the limit is thrown; run_replay turns the throw into an ended
        // replay carrying this message.
        if (!expanded) throw std::length_error(expanded.error());
        const std::string& text = *expanded;
        set_action("Typing: " + cut_utf8(text, 30));
        KeptClipboard kept(ports_);
        // A clipboard not read whole gives its own error, and nothing is pasted. Otherwise the
        // paste's result decides.
        if (auto pasted = kept.whole() ? paste_text(ports_, text) : kept.whole(); !pasted) {
            // Both failures come before any paste, so no put-back is attempted.
            kept.dismiss();
            // Return would submit whatever the field already held.
            ports_.diagnostics->line("Nothing was typed: " + pasted.error());
            sleep(500);
            return;
        }
        const std::string title = to_lower(step.window_title);
        // Return follows the text only in windows whose lowered title holds "google" or "search".
        if (contains(title, "google") || contains(title, "search")) {
            sleep(200);
            press_for(ports_, InjectedKey::Return, 50);
        }
        // The window has taken the text by now; only then may the user's own come back.
        sleep(500);
        // A stop or exception before this point leaves the put-back to the destructor.
        kept.restore();
    }

    ReplayContext& ctx_;
    ReplayPorts& ports_;
    const ReplayStop& stop_;
};

}  // namespace

void end_replay_with_error(const Shared<replay::ReplayStatus>& status, const std::string& error,
                           DiagnosticSink* diagnostics) noexcept {
    {
        auto s = status->lock();
        // Only the first ending counts: a status already not running, as after a stop, keeps its
        // own text and error.
        if (!s->running) return;
        // Ended first: a banner must not show a replay that no longer runs.
        s->running = false;
        try {
            // The function is noexcept, so a failure to store the text or write the diagnostic is
            // swallowed.
            s->error = error;
        } catch (...) {
            return;  // out of memory even for the text
        }
    }
    try {
        // The diagnostic line is written after the status lock has been released.
        if (diagnostics) diagnostics->line(error);
    } catch (...) {
    }
}

void run_replay(ReplayContext context, ReplayPorts& ports) noexcept {
    const Shared<replay::ReplayStatus> status = context.status;
    // fail also hands the final status to status_written, as Replay's own writes do.
    auto fail = [&](const std::string& what) {
        end_replay_with_error(status, replay_failed_text(what), ports.diagnostics.get());
        if (ports.status_written) ports.status_written(status->snapshot());
    };
    try {
        const auto stop = std::make_shared<const ReplayStop>(status);
        ReplayPorts stopping = stopping_ports(ports, stop);
        Replay(context, stopping, *stop).run();
    } catch (const ReplayStopped&) {
        // Stopped by the user: the status keeps the stop's text.
    } catch (const std::exception& e) {
        // fail can itself throw, and nothing may leave this noexcept function.
        try { fail(e.what()); } catch (...) {}
    } catch (...) {
        try { fail("an unexpected error"); } catch (...) {}
    }
}

}  // namespace pv::replay
