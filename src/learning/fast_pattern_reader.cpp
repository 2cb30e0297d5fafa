#include "learning/fast_pattern_reader.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.hpp"
#include "common/text.hpp"

namespace pv::learning {

namespace {

using nj = nlohmann::json;

constexpr std::array<std::string_view, 14> kPatternFields = {
    "id",        "task_hint",   "auto_name",    "recorded_at",  "time_of_day", "steps",           "variables",
    "total_duration_ms", "confidence", "app_sequence", "dominant_app", "task_type", "recording_count",
    "stability_score"};
constexpr std::uint32_t kPatternOptional = 1u << 1;
constexpr std::array<std::string_view, 13> kStepFields = {
    "ts",          "duration_ms", "window_title",       "url",          "action_type",
    "typed_text",  "click_count", "middle_click_count", "right_click_count", "scroll_count",
    "click_labels", "click_x",    "click_y"};
constexpr std::uint32_t kStepOptional = (1u << 3) | (1u << 5) | (1u << 11) | (1u << 12);

constexpr int kUnknown = -2;

enum class FrameKind { Pattern, Step, Steps, Strings, Skip };

struct Frame {
    FrameKind kind;
    bool array_form = false;
    int pending = -1;        // object form: the field of the last key
    std::uint32_t count = 0; // array form: values so far
    std::uint32_t seen = 0;  // object form: fields given
    BehaviorStep* step = nullptr;
    std::vector<std::string>* strings = nullptr;
    std::uint32_t depth = 0;  // Skip: open containers
};

template <class T>
bool decode(const json::Value& v, T& out) {
    return !json::Codec<T>::decode(v, out).has_value();
}

class Reader {
public:
    BehaviorPattern out;

    bool null() { return scalar(json::Value{}); }
    bool boolean(bool b) { return scalar(json::Value::from_bool(b)); }
    bool number_integer(nj::number_integer_t n) { return scalar(json::Value::from_i64(n)); }
    bool number_unsigned(nj::number_unsigned_t n) { return scalar(json::Value::from_u64(n)); }
    bool number_float(nj::number_float_t, const nj::string_t& lexeme) {
        json::Value v;
        v.kind = json::Kind::Number;
        v.text = lexeme;
        v.integer = lexeme.find_first_of(".eE") == std::string::npos;
        return scalar(std::move(v));
    }
    bool string(nj::string_t& s) {
        if (stack_.empty()) return false;
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Strings) {
            top.strings->push_back(std::move(s));
            return true;
        }
        if (top.kind == FrameKind::Pattern || top.kind == FrameKind::Step) {
            int f = field_of(top);
            if (f == kUnknown) return true;
            if (f < 0) return false;
            if (std::string* target = string_field(top, f)) {
                *target = std::move(s);
                return true;
            }
            json::Value v;
            v.kind = json::Kind::String;
            v.text = std::move(s);
            return assign(top, f, v);
        }
        return top.kind == FrameKind::Skip;
    }
    bool binary(nj::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(nj::string_t& k) {
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Skip) return true;
        top.pending = kUnknown;
        std::string_view name = k;
        if (top.kind == FrameKind::Pattern) {
            for (std::size_t i = 0; i < kPatternFields.size(); ++i)
                if (name == kPatternFields[i]) top.pending = static_cast<int>(i);
        } else if (top.kind == FrameKind::Step) {
            for (std::size_t i = 0; i < kStepFields.size(); ++i)
                if (name == kStepFields[i]) top.pending = static_cast<int>(i);
        }
        if (top.pending >= 0) {
            std::uint32_t bit = 1u << top.pending;
            if (top.seen & bit) return false;  // a field given twice
            top.seen |= bit;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool complete() const { return done_; }

private:
    // The field the next value of a record frame goes to: its key's field, the next position
    // of the array form, kUnknown for an undeclared key, -1 when there is no room.
    int field_of(Frame& top) {
        if (!top.array_form) return top.pending;
        std::uint32_t n = top.kind == FrameKind::Pattern ? kPatternFields.size() : kStepFields.size();
        if (top.count >= n) return -1;
        return static_cast<int>(top.count++);
    }

    std::string* string_field(Frame& top, int f) {
        if (top.kind == FrameKind::Pattern) {
            switch (f) {
                case 0: return &out.id;
                case 2: return &out.auto_name;
                case 3: return &out.recorded_at;
                case 4: return &out.time_of_day;
                case 10: return &out.dominant_app;
                case 11: return &out.task_type;
                default: return nullptr;
            }
        }
        switch (f) {
            case 2: return &top.step->window_title;
            case 4: return &top.step->action_type;
            default: return nullptr;
        }
    }

    bool assign(Frame& top, int f, const json::Value& v) {
        if (top.kind == FrameKind::Pattern) {
            switch (f) {
                case 0: return decode(v, out.id);
                case 1: return decode(v, out.task_hint);
                case 2: return decode(v, out.auto_name);
                case 3: return decode(v, out.recorded_at);
                case 4: return decode(v, out.time_of_day);
                case 7: return decode(v, out.total_duration_ms);
                case 8: return decode(v, out.confidence);
                case 10: return decode(v, out.dominant_app);
                case 11: return decode(v, out.task_type);
                case 12: return decode(v, out.recording_count);
                case 13: return decode(v, out.stability_score);
                default: return false;  // a list given as a scalar
            }
        }
        BehaviorStep& s = *top.step;
        switch (f) {
            case 0: return decode(v, s.ts);
            case 1: return decode(v, s.duration_ms);
            case 2: return decode(v, s.window_title);
            case 3: return decode(v, s.url);
            case 4: return decode(v, s.action_type);
            case 5: return decode(v, s.typed_text);
            case 6: return decode(v, s.click_count);
            case 7: return decode(v, s.middle_click_count);
            case 8: return decode(v, s.right_click_count);
            case 9: return decode(v, s.scroll_count);
            case 11: return decode(v, s.click_x);
            case 12: return decode(v, s.click_y);
            default: return false;
        }
    }

    bool scalar(const json::Value& v) {
        if (stack_.empty()) return false;
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: return true;
            case FrameKind::Strings: return false;  // texts only (string() takes those)
            case FrameKind::Steps: return false;
            default: {
                int f = field_of(top);
                if (f == kUnknown) return true;
                if (f < 0) return false;
                return assign(top, f, v);
            }
        }
    }

    bool open(bool array) {
        if (stack_.empty()) {
            if (done_) return false;
            stack_.push_back(Frame{FrameKind::Pattern, array});
            return true;
        }
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip:
                ++top.depth;
                return true;
            case FrameKind::Strings: return false;
            case FrameKind::Steps: {
                BehaviorStep* s = &out.steps.emplace_back();
                Frame f{FrameKind::Step, array};
                f.step = s;
                stack_.push_back(f);
                return true;
            }
            default: break;
        }
        int f = field_of(top);
        if (f == kUnknown) {
            Frame skip{FrameKind::Skip};
            skip.depth = 1;
            stack_.push_back(skip);
            return true;
        }
        if (f < 0 || !array) return false;
        std::vector<std::string>* list = nullptr;
        if (top.kind == FrameKind::Pattern) {
            if (f == 5) {
                out.steps.clear();
                stack_.push_back(Frame{FrameKind::Steps, true});
                return true;
            }
            if (f == 6) list = &out.variables;
            if (f == 9) list = &out.app_sequence;
        } else if (f == 10) {
            list = &top.step->click_labels;
        }
        if (!list) return false;
        list->clear();
        Frame strings{FrameKind::Strings, true};
        strings.strings = list;
        stack_.push_back(strings);
        return true;
    }

    bool close() {
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Skip) {
            if (--top.depth == 0) stack_.pop_back();
            return true;
        }
        if (top.kind == FrameKind::Pattern || top.kind == FrameKind::Step) {
            bool pattern = top.kind == FrameKind::Pattern;
            std::uint32_t n = pattern ? kPatternFields.size() : kStepFields.size();
            if (top.array_form) {
                if (top.count != n) return false;
            } else {
                std::uint32_t all = (1u << n) - 1;
                std::uint32_t optional = pattern ? kPatternOptional : kStepOptional;
                if ((top.seen | optional) != all) return false;
            }
        }
        stack_.pop_back();
        if (stack_.empty()) done_ = true;
        return true;
    }

    std::vector<Frame> stack_;
    bool done_ = false;
};

}  // namespace

std::optional<BehaviorPattern> read_pattern_fast(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return std::nullopt;
    if (!is_valid_utf8(text)) return std::nullopt;
    Reader reader;
    bool ok = nj::sax_parse(text.begin(), text.end(), &reader, nj::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
    if (!ok || !reader.complete()) return std::nullopt;
    return std::move(reader.out);
}

}  // namespace pv::learning
