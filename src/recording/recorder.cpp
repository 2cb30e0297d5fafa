#include "recording/recorder.hpp"

#include <cmath>

#include "common/text.hpp"
#include "recording/event_queue.hpp"

namespace pv::recording {

using platform::RawInput;

const char* button_name(platform::MouseButton button) {
    switch (button) {
        case platform::MouseButton::Left: return "left";
        case platform::MouseButton::Right: return "right";
        case platform::MouseButton::Middle: return "middle";
        default: return "other";
    }
}

// Marked hot, like the other functions an input callback runs: they sit together in the
// program text, so a callback after a pause, with the caches gone cold, touches fewer pages.
[[gnu::hot]] bool on_input_event(Locked<core::RecorderState>& recorder, Locked<std::vector<ai::ScreenLabel>>& labels,
                                 const RawInput& input, const NowFn& now) {
    auto st = recorder.lock();
    if (!st->recording) return false;
    // Only the raw fields: the line (the key's name, the button's) is made by the fast stage.
    RawEvent raw;
    switch (input.kind) {
        case RawInput::Kind::KeyDown:
            raw.kind = RawEvent::Kind::Key;
            raw.vk = input.vk;
            raw.keycode = input.keycode;
            break;
        case RawInput::Kind::Move:
            st->mouse_x = input.x;
            st->mouse_y = input.y;
            return false;
        case RawInput::Kind::ButtonDown: {
            std::optional<std::string> label;
            {
                auto list = labels.lock();
                if (!list->empty()) label = nearest_label(st->mouse_x, st->mouse_y, *list);
            }
            if (label) {
                // Rare (screen labels near the click): the line is made here, with its label.
                ClickEvent click{st->mouse_x, st->mouse_y, button_name(input.button), now(), std::move(label)};
                submit_event(*st, std::move(click), OwnerCheck::Pointer, Wake::Later);
                return true;
            }
            raw.kind = RawEvent::Kind::Click;
            raw.button = input.button;
            break;
        }
        case RawInput::Kind::Wheel:
            if (input.wheel_notches == 0) return false;
            raw.kind = RawEvent::Kind::Scroll;
            raw.wheel = input.wheel_notches;
            break;
        case RawInput::Kind::KeyUp:
        case RawInput::Kind::ButtonUp:
            return false;
    }
    raw.ts = now();
    submit_event(*st, raw, Wake::Later);
    return true;
}

std::optional<std::string> nearest_label(double x, double y, const std::vector<ai::ScreenLabel>& labels) {
    const ai::ScreenLabel* best = nullptr;
    double best_d2 = 0;
    std::uint64_t best_key = 0;
    for (const auto& label : labels) {
        double dx = static_cast<double>(label.x) - x;
        double dy = static_cast<double>(label.y) - y;
        double d2 = dx * dx + dy * dy;
        std::uint64_t key;
        if (!(d2 >= 0))
            key = 0;  // NaN
        else if (d2 >= 18446744073709551616.0)
            key = UINT64_MAX;
        else
            key = static_cast<std::uint64_t>(d2);
        if (!best || key < best_key) {
            best = &label;
            best_key = key;
            best_d2 = d2;
        }
    }
    if (!best) return std::nullopt;
    if (std::sqrt(best_d2) < 150.0) return best->text;
    return std::nullopt;
}

std::optional<std::string> url_of_title(std::string_view title) {
    if (title.substr(0, 7) != "http://" && title.substr(0, 8) != "https://") return std::nullopt;
    std::size_t sep = title.find(" - ");
    return std::string(title.substr(0, sep));
}

std::string bounded_text(std::string_view raw) {
    constexpr std::size_t kMaxUnits = 511;
    std::string text = make_valid_utf8(raw);
    if (utf16_length(text) > kMaxUnits) {
        std::string cut = cut_utf16_units(text, kMaxUnits);
        // The unit read last was the first half of a pair: it stands as a replacement character.
        if (utf16_length(cut) < kMaxUnits) cut += "\xEF\xBF\xBD";
        text = std::move(cut);
    }
    return text;
}

std::optional<std::string> active_window_title(platform::ActiveWindow& window) {
    auto raw = window.title();
    if (!raw || raw->empty()) return std::nullopt;
    return bounded_text(*raw);
}

std::optional<std::string> tracker_pass(Locked<core::RecorderState>& recorder, platform::ActiveWindow& window,
                                        const NowFn& now) {
    auto title = active_window_title(window);
    if (!title) return std::nullopt;
    auto url = url_of_title(*title);
    auto st = recorder.lock();
    if (!st->recording || *title == st->last_window_title) return std::nullopt;
    const bool direct = !st->pending;
    submit_event(*st, WindowChangeEvent{*title, std::move(url), now()}, OwnerCheck::None);
    if (!direct) return std::nullopt;
    st->last_window_title = *title;
    return title;
}

}  // namespace pv::recording
