#include "recording/event_lines.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <unordered_map>

namespace pv::recording {

namespace {

void write_opt_text(json::Writer& w, const std::optional<std::string>& s) {
    if (s)
        w.string(*s);
    else
        w.null();
}

// A float that reads as a double (1e-400 becomes 0); none when it overflows.
std::optional<double> read_double(const std::string& t) {
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec == std::errc() && p == t.data() + t.size()) return d;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    long double ld = 0;
    auto [p2, ec2] = std::from_chars(t.data(), t.data() + t.size(), ld);
    if (ec2 == std::errc()) {
        if (std::fabs(ld) > static_cast<long double>(DBL_MAX)) return std::nullopt;
        return static_cast<double>(ld);
    }
    std::size_t e = t.find_first_of("eE");
    if (e != std::string::npos && e + 1 < t.size() && t[e + 1] == '-') return 0.0;
    return std::nullopt;
}

// Numbers as a reader of JSON numbers holds them: integers of 64 bits stay integers (in plain
// digits), every other number becomes a double in its shortest text. False when a number does
// not fit a double, which makes the whole line unreadable.
bool canonical_number(json::Value& v) {
    if (v.kind != json::Kind::Number) return true;
    const std::string& t = v.text;
    std::size_t offset = v.offset;
    if (v.integer) {
        if (!t.empty() && t[0] == '-') {
            std::int64_t n = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (ec == std::errc() && p == t.data() + t.size()) {
                v = json::Value::from_i64(n);
                v.offset = offset;
                return true;
            }
        } else {
            std::uint64_t n = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (ec == std::errc() && p == t.data() + t.size()) {
                v = json::Value::from_u64(n);
                v.offset = offset;
                return true;
            }
        }
    }
    auto d = read_double(t);
    if (!d || !std::isfinite(*d)) return false;
    v = json::Value::from_f64(*d);
    v.offset = offset;
    return true;
}

// Repeated keys keep the last value, at the place of the last occurrence.
void keep_last_keys(json::Value& v) {
    if (v.kind != json::Kind::Object || v.members.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < v.members.size(); ++i) last[v.members[i].first] = i;
    if (last.size() == v.members.size()) return;
    std::vector<std::pair<std::string, json::Value>> kept;
    kept.reserve(last.size());
    for (std::size_t i = 0; i < v.members.size(); ++i)
        if (last[v.members[i].first] == i) kept.push_back(std::move(v.members[i]));
    v.members = std::move(kept);
}

}  // namespace

std::string event_line(const InputEvent& event) {
    json::Writer w(false, json::ControlEscapes::Hex);
    w.begin_object();
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            w.key("type");
            if constexpr (std::is_same_v<E, KeyEvent>) {
                w.string("Key");
                w.key("key");
                w.string(e.key);
                w.key("ts");
                w.u64(e.ts);
            } else if constexpr (std::is_same_v<E, ScrollEvent>) {
                w.string("Scroll");
                w.key("delta");
                w.i64(e.delta);
                w.key("ts");
                w.u64(e.ts);
            } else if constexpr (std::is_same_v<E, WindowChangeEvent>) {
                w.string("WindowChange");
                w.key("title");
                w.string(e.title);
                w.key("url");
                write_opt_text(w, e.url);
                w.key("ts");
                w.u64(e.ts);
            } else {
                w.string("Click");
                w.key("x");
                w.f64(e.x);
                w.key("y");
                w.f64(e.y);
                w.key("button");
                w.string(e.button);
                w.key("ts");
                w.u64(e.ts);
                w.key("label");
                write_opt_text(w, e.label);
            }
        },
        event);
    w.end_object();
    std::string line = w.take();
    line.push_back('\n');
    return line;
}

std::vector<json::Value> parse_event_lines(std::string_view text) {
    std::vector<json::Value> events;
    std::size_t pos = 0;
    for (;;) {
        std::size_t lf = text.find('\n', pos);
        std::string_view piece =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (!piece.empty()) {
            auto parsed = json::parse(piece);
            if (parsed && json::walk_values(*parsed, canonical_number)) {
                json::walk_values(*parsed, [](json::Value& v) {
                    keep_last_keys(v);
                    return true;
                });
                events.push_back(std::move(parsed).value());
            }
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return events;
}

std::optional<std::uint64_t> event_ts(const json::Value& event) {
    if (!event.is_object()) return std::nullopt;
    const json::Value* ts = event.find("ts");
    if (!ts || ts->kind != json::Kind::Number || !ts->integer) return std::nullopt;
    const std::string& t = ts->text;
    if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

std::vector<json::Value> events_in_window(const std::vector<json::Value>& events, std::uint64_t start,
                                          std::uint64_t end) {
    std::vector<json::Value> out;
    for (const auto& e : events) {
        auto t = event_ts(e);
        if (t && start <= *t && *t < end) out.push_back(e);
    }
    return out;
}

std::optional<TimeRange> event_time_range(const std::vector<json::Value>& events) {
    std::optional<TimeRange> range;
    for (const auto& e : events) {
        auto t = event_ts(e);
        if (!t) continue;
        if (!range) {
            range = TimeRange{*t, *t};
        } else {
            if (*t < range->first) range->first = *t;
            if (*t > range->last) range->last = *t;
        }
    }
    return range;
}

TimeWindow frame_time_window(TimeRange range, std::uint64_t total_frames, std::uint64_t index) {
    std::uint64_t span = range.last - range.first;
    if (span == 0) span = 1;
    std::uint64_t slice = total_frames == 0 ? 0 : span / total_frames;
    TimeWindow w;
    w.start = range.first + index * slice;
    w.end = w.start + slice;
    return w;
}

}  // namespace pv::recording
