#include "learning/steps.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "recording/event_lines.hpp"

namespace pv::learning {

namespace {

const json::Value* member(const json::Value& ev, std::string_view key) {
    return ev.is_object() ? ev.find(key) : nullptr;
}

std::optional<std::string> string_member(const json::Value& ev, std::string_view key) {
    const json::Value* v = member(ev, key);
    if (v && v->is_string()) return v->text;
    return std::nullopt;
}

std::optional<double> number_member(const json::Value& ev, std::string_view key) {
    const json::Value* v = member(ev, key);
    if (!v || v->kind != json::Kind::Number) return std::nullopt;
    double d = 0;
    const char* b = v->text.data();
    const char* e = b + v->text.size();
    auto [p, ec] = std::from_chars(b, e, d);
    if (ec != std::errc() || p != e) return std::nullopt;
    return d;
}

// A wheel turn away from the user: an integer from 0 to the largest signed 64-bit value.
bool is_away_delta(const json::Value& ev) {
    const json::Value* v = member(ev, "delta");
    if (!v || v->kind != json::Kind::Number || !v->integer) return false;
    std::string_view t = v->text;
    if (t == "-0") return true;
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    return ec == std::errc() && p == t.data() + t.size() && n >= 0;
}

std::uint32_t plus_one(std::uint32_t n) {
    return n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1;
}

struct OpenStep {
    std::string title;
    std::optional<std::string> url;
    std::uint64_t start = 0;
    std::string typed;
    std::uint32_t clicks = 0, middle = 0, right = 0, scrolls = 0;
    std::optional<double> x, y;
    bool position_taken = false;
    std::vector<std::string> labels;

    bool real() const { return !title.empty() && start != 0; }
};

BehaviorStep emit(OpenStep& o, std::uint64_t end) {
    BehaviorStep s;
    s.ts = o.start;
    s.duration_ms = end >= o.start ? end - o.start : 0;
    s.window_title = std::move(o.title);
    s.url = std::move(o.url);
    s.action_type = !o.typed.empty() ? "type" : o.clicks > 0 ? "click" : o.scrolls > 0 ? "scroll" : "read";
    if (!o.typed.empty()) s.typed_text = std::move(o.typed);
    s.click_count = o.clicks;
    s.middle_click_count = o.middle;
    s.right_click_count = o.right;
    s.scroll_count = o.scrolls;
    s.click_labels = std::move(o.labels);
    s.click_x = o.x;
    s.click_y = o.y;
    return s;
}

}  // namespace

void utf8_pop_back(std::string& text) {
    if (text.empty()) return;
    std::size_t i = text.size() - 1;
    // Step back over continuation bytes to the lead byte of the last character.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.resize(i);
}

std::vector<BehaviorStep> build_steps(const std::vector<json::Value>& events) {
    std::vector<BehaviorStep> steps;
    OpenStep open;
    std::uint64_t last_t = 0;
    for (const json::Value& ev : events) {
        std::uint64_t t = recording::event_ts(ev).value_or(0);
        last_t = t;
        auto kind = string_member(ev, "type");
        if (!kind) continue;
        if (*kind == "WindowChange") {
            if (open.real()) steps.push_back(emit(open, t));
            open = OpenStep{};
            open.title = string_member(ev, "title").value_or("");
            open.url = string_member(ev, "url");
            open.start = t;
        } else if (*kind == "Key") {
            const json::Value* key = member(ev, "key");
            if (!key) continue;
            std::string name = key->is_string() ? key->text : std::string();
            if (name.size() == 1)
                open.typed += name;
            else if (name == "Backspace")
                utf8_pop_back(open.typed);
        } else if (*kind == "Click") {
            std::string button = string_member(ev, "button").value_or("left");
            if (button == "right") {
                open.right = plus_one(open.right);
            } else if (button == "middle") {
                open.middle = plus_one(open.middle);
            } else {
                open.clicks = plus_one(open.clicks);
                if (!open.position_taken) {
                    open.y = number_member(ev, "y");
                    open.x = number_member(ev, "x");
                    open.position_taken = open.x.has_value();
                }
            }
            auto label = string_member(ev, "label");
            if (label && !label->empty()) open.labels.push_back(std::move(*label));
        } else if (*kind == "Scroll") {
            if (!is_away_delta(ev)) open.scrolls = plus_one(open.scrolls);
        }
    }
    if (open.real()) steps.push_back(emit(open, last_t));
    return steps;
}

}  // namespace pv::learning
