/*
 * Turns numbers, strings and Value trees into JSON text. Writer appends to out_ and keeps stack_,
 * one Level per open container. Each Level's count decides where commas go, and the stack depth
 * sets the pretty indentation. after_key_ tells the next value that key() has already written its
 * separator. Inside an object, every value must follow a key() call, and each begin_ call must be
 * closed by the matching end_ call. Writer::value walks a Value tree with its own stack and makes
 * the same calls, and the to_ functions run it in three fixed modes.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/json.hpp"

namespace pv::json {

namespace {

// Shortest round-trip text: fixed notation for decimal exponents in [-7, 17), otherwise
// "d.ddde[-]N" without "+" or leading zeros; a whole number in fixed notation keeps ".0".
template <class F>
std::string format_float(F value) {
    // Infinities and NaN have no JSON spelling, so they are written as null.
    if (!std::isfinite(value)) return "null";
    char sci[64];
    // The scientific form is made first only to read the decimal exponent of the shortest
    // round-trip digits: 0.5 gives "5e-01", exponent -1, and 1e20 gives "1e+20", exponent 20.
    auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string s(sci, r.ptr);
    auto e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    // Inside the range, fixed notation keeps the same shortest digits: 0.5 stays "0.5", while
    // 100.0 prints "100" and gains ".0" so it still reads as a float.
    if (exponent >= -7 && exponent < 17) {
        char fixed[400];
        auto rf = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
        std::string out(fixed, rf.ptr);
        if (out.find('.') == std::string::npos) out += ".0";
        return out;
    }
    // Outside the range, the scientific digits are kept and to_string rewrites the exponent
    // without "+" or leading zeros: "1.5e-08" becomes "1.5e-8".
    std::string mantissa = s.substr(0, e);
    return mantissa + "e" + std::to_string(exponent);
}

}  // namespace

std::string format_f32(float f) { return format_float(f); }
std::string format_f64(double d) { return format_float(d); }

void write_escaped(std::string& out, std::string_view s, ControlEscapes escapes) {
    static const char* hex = "0123456789abcdef";
    auto hex_escape = [&out](unsigned char c) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    };
    const bool short_forms = escapes == ControlEscapes::Short;
    out += '"';
    std::size_t run = 0;  // start of the pending run of plain bytes
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes from 0x20 up, other than the quote and backslash, stay in the pending run, so
        // bytes from 0x80 up pass through unchanged and plain text is copied in whole runs.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The run is flushed up to the byte that needs escaping and restarts just past it.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            // Backspace, form feed and carriage return get their short forms only in Short mode
            // and are hex-escaped otherwise; newline and tab are always short.
            case '\b': short_forms ? void(out += "\\b") : hex_escape(c); break;
            case '\f': short_forms ? void(out += "\\f") : hex_escape(c); break;
            case '\r': short_forms ? void(out += "\\r") : hex_escape(c); break;
            default: hex_escape(c);
        }
    }
    // This appends the tail after the last escaped byte; for an empty input it appends nothing and
    // the result is two quotes.
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void Writer::newline_indent() {
    out_ += '\n';
    // The indent is two spaces per open container, counted after begin_ has pushed its level, so
    // members of a top-level object sit at two spaces.
    out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
    // key() has already written the comma and indentation for this value.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value needs no separator.
    if (stack_.empty()) return;
    Level& top = stack_.back();
    // Only the first entry of a container goes without a comma.
    if (top.count++ > 0) out_ += ',';
    if (pretty_) newline_indent();
}

void Writer::null() {
    before_value();
    out_ += "null";
}
void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}
void Writer::u64(std::uint64_t n) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
}
void Writer::i64(std::int64_t n) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
}
void Writer::f32(float f) {
    before_value();
    out_ += format_f32(f);
}
void Writer::f64(double d) {
    before_value();
    out_ += format_f64(d);
}
void Writer::string(std::string_view s) {
    before_value();
    write_escaped(out_, s, escapes_);
}
void Writer::raw(std::string_view json_text) {
    before_value();
    out_ += json_text;
}
void Writer::begin_object() {
    before_value();
    out_ += '{';
    // The new level starts with a count of zero, so its first entry gets no comma.
    stack_.push_back({0, true});
}
// key() does the separator work itself and sets after_key_ so that the following value skips it;
// it needs an object open on stack_.
void Writer::key(std::string_view k) {
    Level& top = stack_.back();
    if (top.count++ > 0) out_ += ',';
    if (pretty_) newline_indent();
    write_escaped(out_, k, escapes_);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}
void Writer::close(char bracket) {
    std::size_t count = stack_.back().count;
    stack_.pop_back();
    // The level is popped first so the bracket lines up with its opener; an empty container stays
    // "{}" or "[]" with no line break.
    if (pretty_ && count > 0) newline_indent();
    out_ += bracket;
}
void Writer::end_object() { close('}'); }
void Writer::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back({0, false});
}
void Writer::end_array() { close(']'); }

void Writer::value(const Value& root, bool sort_keys) {
    // An explicit stack of open containers instead of recursion: any depth can be written.
    struct Open {
        const Value* v;
        std::size_t next = 0;
        std::vector<const std::pair<std::string, Value>*> order;  // objects: members in writing order
    };
    std::vector<Open> open;
    auto start = [&](const Value& v) {
        switch (v.kind) {
            case Kind::Null: null(); return;
            case Kind::Bool: boolean(v.boolean); return;
            // Numbers are copied as their stored text, so no float formatting happens here.
            case Kind::Number: raw(v.text); return;
            case Kind::String: string(v.text); return;
            case Kind::Raw: raw(v.text); return;
            case Kind::Array:
                begin_array();
                open.push_back({&v, 0, {}});
                return;
            case Kind::Object: {
                begin_object();
                Open o{&v, 0, {}};
                o.order.reserve(v.members.size());
                for (const auto& m : v.members) o.order.push_back(&m);
                // Only pointers are sorted, so the Value keeps its member order; stable_sort keeps
                // members with equal keys in their stored order.
                if (sort_keys)
                    std::stable_sort(o.order.begin(), o.order.end(),
                                     [](auto* a, auto* b) { return a->first < b->first; });
                open.push_back(std::move(o));
                return;
            }
        }
    };
    start(root);
    while (!open.empty()) {
        Open& top = open.back();
        // A container closes once its cursor reaches the end, so an empty one closes on its first
        // visit.
        if (top.v->kind == Kind::Array) {
            if (top.next == top.v->items.size()) {
                open.pop_back();
                end_array();
                continue;
            }
            start(top.v->items[top.next++]);  // may grow `open`: `top` is not used after this
        } else {
            if (top.next == top.order.size()) {
                open.pop_back();
                end_object();
                continue;
            }
            // The member is taken and the cursor advanced before start(), which may push onto open
            // and move the element top refers to.
            const auto* m = top.order[top.next++];
            key(m->first);
            start(m->second);
        }
    }
}

// Compact, with object members sorted by key.
std::string to_map_reply(const Value& v) {
    Writer w(false);
    w.value(v, true);
    return w.take();
}
std::string to_compact(const Value& v) {
    Writer w(false);
    w.value(v, false);
    return w.take();
}
// Indented by two spaces per level, with members in stored order.
std::string to_pretty(const Value& v) {
    Writer w(true);
    w.value(v, false);
    return w.take();
}

}  // namespace pv::json
