// A strict JSON scanner that knows the two pattern records. Every value goes straight into its
// member; undeclared keys are skipped but their values still checked, so a file reads here
// exactly when the general reader plus the record codec would read it:
// - grammar: no byte-order mark, whitespace only space/tab/LF/CR, nothing after the value;
// - strings: well-formed UTF-8, no raw control characters, escapes with paired surrogates;
// - numbers: the JSON grammar; a number whose double value overflows refuses the whole text
//   (the general reader cannot hold it), wherever it stands;
// - fields: a declared key twice is refused, required fields must be there, the array form
//   must hold exactly every field; integers and floats follow the codec's rules on the text
//   the general reader would have kept (an integer "-0" becomes "0" there).
#include "learning/fast_pattern_reader.hpp"

#include "common/json_record.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pv::learning {

namespace {

constexpr std::uint32_t kPatternFieldCount = 14;
constexpr std::uint32_t kPatternOptional = 1u << 1;  // task_hint
constexpr std::uint32_t kStepFieldCount = 13;
constexpr std::uint32_t kStepOptional = (1u << 3) | (1u << 5) | (1u << 11) | (1u << 12);  // url, typed_text, click_x/y

// Field names in declared order: the order the writer uses, so the reader guesses each next key.
constexpr std::string_view kPatternNames[kPatternFieldCount] = {
    "id",           "task_hint",    "auto_name", "recorded_at",     "time_of_day",    "steps",
    "variables",    "total_duration_ms", "confidence", "app_sequence", "dominant_app", "task_type",
    "recording_count", "stability_score"};
constexpr std::string_view kStepNames[kStepFieldCount] = {
    "ts",          "duration_ms", "window_title",       "url",          "action_type",
    "typed_text",  "click_count", "middle_click_count", "right_click_count", "scroll_count",
    "click_labels", "click_x",    "click_y"};

// The field a key names, -1 for an undeclared one. Only keys out of written order get here.
int field_index(const std::string_view* names, std::uint32_t count, std::string_view k) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (names[i] == k) return static_cast<int>(i);
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 character at p (lead byte 0x80 or above), 0 if none.
std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    std::size_t left = static_cast<std::size_t>(end - p);
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) return left >= 2 && cont(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !cont(p[1]) || !cont(p[2])) return 0;
        if (b == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (b == 0xED && p[1] > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
        if (b == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (b == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::uint32_t hex4(const char* p) {
    return static_cast<std::uint32_t>(hex_value(p[0]) << 12 | hex_value(p[1]) << 8 | hex_value(p[2]) << 4 |
                                      hex_value(p[3]));
}

// Decodes string content whose escapes were already checked.
void decode_escaped(const char* p, const char* end, std::string& out) {
    out.clear();
    while (p < end) {
        const char* plain = p;
        while (p < end && *p != '\\') ++p;
        out.append(plain, p);
        if (p == end) break;
        char e = p[1];
        p += 2;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t c = hex4(p);
                p += 4;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    std::uint32_t low = hex4(p + 2);
                    p += 6;
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, c);
                break;
            }
            default: out += e;  // '"', '\\', '/'
        }
    }
}

// The double value of a well-formed number lexeme is finite. Only numbers of 1e308 or more
// can overflow; below that no parse is needed.
bool finite_as_double(std::string_view lex) {
    const char* p = lex.data();
    const char* end = p + lex.size();
    if (*p == '-') ++p;
    const char* int_begin = p;
    while (p < end && is_digit(*p)) ++p;
    const char* int_end = p;
    long long lead;  // decimal exponent of the first non-zero digit
    bool zero = false;
    if (*int_begin != '0') {
        lead = int_end - int_begin - 1;
        if (p < end && *p == '.') {
            ++p;
            while (p < end && is_digit(*p)) ++p;
        }
    } else {
        lead = -1;
        zero = true;
        if (p < end && *p == '.') {
            ++p;
            while (p < end && is_digit(*p)) {
                if (zero && *p != '0') zero = false;
                if (zero) --lead;
                ++p;
            }
        }
    }
    if (zero) return true;
    long long exp = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        for (; p < end; ++p) {
            if (exp < 1000000000) exp = exp * 10 + (*p - '0');
        }
        if (negative) exp = -exp;
    }
    long long magnitude = lead + exp;
    if (magnitude < 308) return true;
    if (magnitude > 308) return false;
    double d = 0;
    auto r = std::from_chars(lex.data(), lex.data() + lex.size(), d);
    return r.ec == std::errc();
}

// The text the general reader keeps for a number: the lexeme, except that the integer "-0"
// reaches it as the integer 0.
std::string_view kept_text(std::string_view lex) { return lex == "-0" ? std::string_view("0") : lex; }

template <class I>
bool integer_from(std::string_view lex, bool integer, I& out) {
    if (!integer) return false;
    // Plain digits (JSON allows no leading zeros): up to 19 of them always fit in 64 bits.
    if (lex.size() <= 19 && lex[0] != '-') {
        std::uint64_t n = 0;
        for (char c : lex) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > std::numeric_limits<I>::max()) return false;
        out = static_cast<I>(n);
        return true;
    }
    std::string_view text = kept_text(lex);
    I parsed{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = parsed;
    return true;
}

// The record codec's float rule on the kept text.
template <class F>
bool float_from(std::string_view lex, F& out) {
    return json::float_from_text(kept_text(lex), out);
}

// Bytes a string holds as they are: 0x20..0x7F but the quote and the backslash.
const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compare: below 0x20 catches control characters and every byte from 0x80.
        __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                    _mm_cmplt_epi8(v, space));
        int mask = _mm_movemask_epi8(stop);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return p;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    bool document(BehaviorPattern& out) {
        ws();
        if (!pattern(out)) return false;
        ws();
        return p_ == end_ || fail("trailing characters");
    }

    // Why and where the scan stopped: the innermost reason given, else the text's grammar.
    json::DecodeError refusal() const {
        if (why_at_) return {why_, static_cast<std::size_t>(why_at_ - begin_)};
        return {"invalid JSON", static_cast<std::size_t>(p_ - begin_)};
    }

private:
    // Keeps the first reason only: the innermost failure is the one a reader can act on.
    bool fail(std::string_view reason, const char* at = nullptr) {
        if (!why_at_) {
            why_.assign(reason);
            why_at_ = at ? at : p_;
        }
        return false;
    }

    void ws() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ' &&
               (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // A string token at p_: checks it and gives its raw content; escaped tells whether that
    // content still needs decoding.
    bool string_token(const char*& begin, const char*& end, bool& escaped) {
        if (!at('"')) return false;
        ++p_;
        begin = p_;
        escaped = false;
        for (;;) {
            p_ = skip_plain(p_, end_);
            if (p_ == end_) return false;
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                end = p_++;
                return true;
            }
            if (c == '\\') {
                if (!escape()) return false;
                escaped = true;
                continue;
            }
            if (c < 0x20) return false;
            std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(p_),
                                        reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) return false;
            p_ += n;
        }
    }

    bool escape() {
        // p_ at the backslash
        if (end_ - p_ < 2) return false;
        char e = p_[1];
        p_ += 2;
        switch (e) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
            case 'u': break;
            default: return false;
        }
        if (!hex_digits()) return false;
        std::uint32_t c = hex4(p_ - 4);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;  // a low surrogate alone
        if (c < 0xD800 || c > 0xDBFF) return true;
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
        p_ += 2;
        if (!hex_digits()) return false;
        std::uint32_t low = hex4(p_ - 4);
        return low >= 0xDC00 && low <= 0xDFFF;
    }
    bool hex_digits() {
        if (end_ - p_ < 4) return false;
        for (int i = 0; i < 4; ++i)
            if (hex_value(p_[i]) < 0) return false;
        p_ += 4;
        return true;
    }

    bool string(std::string& out) {
        const char *b, *e;
        bool escaped;
        if (!string_token(b, e, escaped)) return false;
        if (escaped)
            decode_escaped(b, e, out);
        else
            out.assign(b, e);
        return true;
    }
    bool key(std::string_view& out) {
        const char *b, *e;
        bool escaped;
        if (!string_token(b, e, escaped)) return false;
        if (escaped) {
            decode_escaped(b, e, key_scratch_);
            out = key_scratch_;
        } else {
            out = std::string_view(b, static_cast<std::size_t>(e - b));
        }
        ws();
        if (!at(':')) return false;
        ++p_;
        ws();
        return true;
    }
    // The key at p_ is written exactly as `name`, quotes included (so it needs no decoding).
    bool plain_key_is(std::string_view name) const {
        return static_cast<std::size_t>(end_ - p_) >= name.size() + 2 && p_[0] == '"' &&
               std::memcmp(p_ + 1, name.data(), name.size()) == 0 && p_[name.size() + 1] == '"';
    }
    bool optional_string(std::optional<std::string>& out) {
        if (at('n')) {
            out.reset();
            return literal("null");
        }
        return string(out.emplace());
    }

    // A number token at p_: its lexeme, and whether it is written as an integer.
    bool number(std::string_view& lex, bool& integer) {
        const char* s = p_;
        if (s < end_ && *s == '-') ++s;
        if (s == end_) return false;
        if (*s == '0') {
            ++s;
        } else if (*s >= '1' && *s <= '9') {
            while (s < end_ && is_digit(*s)) ++s;
        } else {
            return false;
        }
        integer = true;
        if (s < end_ && *s == '.') {
            ++s;
            if (s == end_ || !is_digit(*s)) return false;
            while (s < end_ && is_digit(*s)) ++s;
            integer = false;
        }
        if (s < end_ && (*s == 'e' || *s == 'E')) {
            ++s;
            if (s < end_ && (*s == '+' || *s == '-')) ++s;
            if (s == end_ || !is_digit(*s)) return false;
            while (s < end_ && is_digit(*s)) ++s;
            integer = false;
        }
        lex = std::string_view(p_, static_cast<std::size_t>(s - p_));
        p_ = s;
        // Integers below 309 digits cannot overflow a double.
        return (integer && lex.size() < 309) || finite_as_double(lex) || fail("number out of range");
    }
    template <class I>
    bool integer_value(I& out) {
        std::string_view lex;
        bool integer;
        return number(lex, integer) && integer_from(lex, integer, out);
    }
    template <class F>
    bool float_value(F& out) {
        std::string_view lex;
        bool integer;
        return number(lex, integer) && float_from(lex, out);
    }
    bool optional_double(std::optional<double>& out) {
        if (at('n')) {
            out.reset();
            return literal("null");
        }
        return float_value(out.emplace());
    }

    bool string_list(std::vector<std::string>& out) {
        if (!at('[')) return false;
        ++p_;
        ws();
        out.clear();
        if (at(']')) {
            ++p_;
            return true;
        }
        for (;;) {
            if (!string(out.emplace_back())) return false;
            ws();
            if (at(',')) {
                ++p_;
                ws();
                continue;
            }
            if (!at(']')) return false;
            ++p_;
            return true;
        }
    }

    // A record in either form: `names` are its fields in order, `value(i)` reads field i's
    // value at p_. `level` is the record's own nesting level (the pattern 1, a step 3).
    template <class Value>
    bool record(const char* name, std::uint32_t count, std::uint32_t optional, const std::string_view* names,
                std::size_t level, Value value) {
        // A value's fault is placed where the value starts, as the codec places it.
        const char* start = nullptr;
        auto bad_value = [&](std::uint32_t f) {
            return fail("invalid value for field `" + std::string(names[f]) + "`", start);
        };
        auto bad_length = [&] {
            return fail("invalid length, expected struct " + std::string(name) + " with " + std::to_string(count) +
                        " elements");
        };
        if (at('[')) {
            ++p_;
            ws();
            std::uint32_t i = 0;
            if (at(']')) {
                ++p_;
                return count == 0 || bad_length();
            }
            for (;;) {
                if (i == count) return bad_length();
                start = p_;
                if (!value(i)) return bad_value(i);
                ++i;
                ws();
                if (at(',')) {
                    ++p_;
                    ws();
                    continue;
                }
                if (!at(']')) return false;
                ++p_;
                return i == count || bad_length();
            }
        }
        if (!at('{')) return fail("expected struct " + std::string(name));
        ++p_;
        ws();
        std::uint32_t seen = 0;
        if (at('}')) {
            ++p_;
        } else {
            std::uint32_t next = 0;  // the field the writer puts next
            for (;;) {
                int f;
                if (std::string_view guess = names[next < count ? next : 0]; plain_key_is(guess)) {
                    p_ += guess.size() + 2;
                    ws();
                    if (!at(':')) return false;
                    ++p_;
                    ws();
                    f = static_cast<int>(next < count ? next : 0);
                } else {
                    std::string_view name;
                    if (!key(name)) return false;
                    f = field_index(names, count, name);
                }
                if (f >= 0) next = static_cast<std::uint32_t>(f) + 1;
                if (f < 0) {
                    if (!skip_value(level + 1)) return false;
                } else {
                    std::uint32_t bit = 1u << f;
                    if (seen & bit) return fail("duplicate field `" + std::string(names[f]) + "`");
                    seen |= bit;
                    start = p_;
                    if (!value(static_cast<std::uint32_t>(f))) return bad_value(static_cast<std::uint32_t>(f));
                }
                ws();
                if (at(',')) {
                    ++p_;
                    ws();
                    continue;
                }
                if (!at('}')) return false;
                ++p_;
                break;
            }
        }
        const std::uint32_t missing = ~(seen | optional) & ((1u << count) - 1);
        if (missing == 0) return true;
        return fail("missing field `" + std::string(names[__builtin_ctz(missing)]) + "`");
    }

    bool step(BehaviorStep& s) {
        return record("BehaviorStep", kStepFieldCount, kStepOptional, kStepNames, 3, [&](std::uint32_t f) {
            switch (f) {
                case 0: return integer_value(s.ts);
                case 1: return integer_value(s.duration_ms);
                case 2: return string(s.window_title);
                case 3: return optional_string(s.url);
                case 4: return string(s.action_type);
                case 5: return optional_string(s.typed_text);
                case 6: return integer_value(s.click_count);
                case 7: return integer_value(s.middle_click_count);
                case 8: return integer_value(s.right_click_count);
                case 9: return integer_value(s.scroll_count);
                case 10: return string_list(s.click_labels);
                case 11: return optional_double(s.click_x);
                default: return optional_double(s.click_y);
            }
        });
    }

    // The steps go to a list kept by the thread first and then into one exact allocation:
    // a store holds many patterns, and a list grown step by step wastes a third of its room.
    bool steps(std::vector<BehaviorStep>& out) {
        if (!at('[')) return false;
        ++p_;
        ws();
        out.clear();
        if (at(']')) {
            ++p_;
            return true;
        }
        thread_local std::vector<BehaviorStep> scratch;
        std::size_t n = 0;
        for (;;) {
            if (n == scratch.size())
                scratch.emplace_back();
            else
                scratch[n] = BehaviorStep{};
            if (!step(scratch[n++])) return false;
            ws();
            if (at(',')) {
                ++p_;
                ws();
                continue;
            }
            if (!at(']')) return false;
            ++p_;
            break;
        }
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(scratch[i]));
        return true;
    }

    bool pattern(BehaviorPattern& p) {
        return record("BehaviorPattern", kPatternFieldCount, kPatternOptional, kPatternNames, 1, [&](std::uint32_t f) {
            switch (f) {
                case 0: return string(p.id);
                case 1: return optional_string(p.task_hint);
                case 2: return string(p.auto_name);
                case 3: return string(p.recorded_at);
                case 4: return string(p.time_of_day);
                case 5: return steps(p.steps);
                case 6: return string_list(p.variables);
                case 7: return integer_value(p.total_duration_ms);
                case 8: return float_value(p.confidence);
                case 9: return string_list(p.app_sequence);
                case 10: return string(p.dominant_app);
                case 11: return string(p.task_type);
                case 12: return integer_value(p.recording_count);
                default: return float_value(p.stability_score);
            }
        });
    }

    // Any value, checked and dropped; nesting kept on a stack of closing brackets, so depth
    // costs no recursion. `level` is the nesting level the value has when it is an array or an
    // object; deeper than the general reader's bound is refused, as there.
    bool skip_value(std::size_t level) {
        std::size_t base = open_.size();
        for (;;) {
            // a value starts at p_
            if (p_ == end_) return false;
            char c = *p_;
            if (c == '{' || c == '[') {
                if (level + (open_.size() - base) > json::kMaxNesting)
                    return fail("nesting deeper than " + std::to_string(json::kMaxNesting) + " levels");
                ++p_;
                ws();
                char close = c == '{' ? '}' : ']';
                if (at(close)) {
                    ++p_;
                } else {
                    open_.push_back(close);
                    if (close == '}' && !skip_key()) return false;
                    continue;
                }
            } else if (!skip_scalar()) {
                return false;
            }
            // after a value: close what ends here, or go on to the next value
            for (;;) {
                if (open_.size() == base) return true;
                ws();
                if (at(',')) {
                    ++p_;
                    ws();
                    if (open_.back() == '}' && !skip_key()) return false;
                    break;
                }
                if (!at(open_.back())) return false;
                ++p_;
                open_.pop_back();
            }
        }
    }
    bool skip_key() {
        const char *b, *e;
        bool escaped;
        if (!string_token(b, e, escaped)) return false;
        ws();
        if (!at(':')) return false;
        ++p_;
        ws();
        return true;
    }
    bool skip_scalar() {
        switch (*p_) {
            case '"': {
                const char *b, *e;
                bool escaped;
                return string_token(b, e, escaped);
            }
            case 'n': return literal("null");
            case 't': return literal("true");
            case 'f': return literal("false");
            default: {
                std::string_view lex;
                bool integer;
                return number(lex, integer);
            }
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string why_;
    const char* why_at_ = nullptr;
    std::string key_scratch_;
    std::string open_;
};

}  // namespace

std::optional<BehaviorPattern> read_pattern_fast(std::string_view text) {
    std::optional<BehaviorPattern> out(std::in_place);
    Scanner scanner(text);
    if (!scanner.document(*out)) return std::nullopt;
    return out;
}

Result<BehaviorPattern> read_pattern_checked(std::string_view text) {
    BehaviorPattern out;
    Scanner scanner(text);
    if (!scanner.document(out)) return Error{json::error_text(text, scanner.refusal())};
    return out;
}

}  // namespace pv::learning
