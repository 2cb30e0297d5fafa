/*
 * Turns parsed values into typed fields. Each decoder answers std::nullopt on success, or a
 * DecodeError holding the offending value's offset, which error_text turns into "line L column C".
 * Integer and float decoders read the number's kept text, never a converted double. So a u64 keeps
 * every digit, and a float is rounded once, from its own text.
 */
#include "common/json_record.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace pv::json {

// A type error means the kind is wrong. A value error means the kind fits but the content does
// not, as in "invalid value: integer `-5`, expected u32".
DecodeError type_error(const Value& found, std::string_view expected) {
    return {"invalid type: " + found.describe() + ", expected " + std::string(expected), found.offset};
}

DecodeError value_error(const Value& found, std::string_view expected) {
    return {"invalid value: " + found.describe() + ", expected " + std::string(expected), found.offset};
}

std::string error_text(std::string_view text, const DecodeError& e) {
    return e.message + " at " + position_text(text, e.offset);
}

DecodeStatus Codec<std::string>::decode(const Value& v, std::string& out) {
    if (!v.is_string()) return type_error(v, "a string");
    out = v.text;
    return std::nullopt;
}

DecodeStatus Codec<bool>::decode(const Value& v, bool& out) {
    if (v.kind != Kind::Bool) return type_error(v, "a boolean");
    out = v.boolean;
    return std::nullopt;
}

namespace {

template <class I>
DecodeStatus decode_integer(const Value& v, I& out, std::string_view name) {
    // Checks the integer flag, not the value, so "1.0" and "1e3" are refused as type errors even
    // though they are whole.
    if (v.kind != Kind::Number || !v.integer) return type_error(v, name);
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    I parsed{};
    auto r = std::from_chars(first, last, parsed);
    // Every byte must be read and the result must fit I. "4294967296" into u32 fails with out of
    // range, and "-5" into an unsigned type fails at the sign.
    if (r.ec == std::errc() && r.ptr == last) {
        out = parsed;
        return std::nullopt;
    }
    // "-0" is not negative: it reads as 0 in an unsigned field.
    if constexpr (std::is_unsigned_v<I>) {
        if (v.text == "-0") {
            out = 0;
            return std::nullopt;
        }
    }
    return value_error(v, name);
}

template <class F>
bool float_text(std::string_view text, F& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    F parsed{};
    auto r = std::from_chars(first, last, parsed);
    // Any text left over after the number is refused.
    if (r.ptr != last) return false;
    if (r.ec == std::errc() && std::isfinite(parsed)) {
        out = parsed;
        return true;
    }
    // Only an out-of-range result gets another try; every other failure is refused.
    if (r.ec != std::errc::result_out_of_range) return false;
    // Out of range for the width: too small reads as zero (or the nearest float), too large
    // is refused. A double out of range here is an underflow: the reader refuses overflows.
    double wide = 0;
    auto rw = std::from_chars(first, last, wide);
    // Out of range for a float but within range for a double. Below 1 in magnitude, it is an
    // underflow: "1e-50" becomes 0 or the nearest subnormal. "1e50" is refused as too large.
    if (rw.ec == std::errc() && std::fabs(wide) < 1.0) {
        out = static_cast<F>(wide);
        return true;
    }
    // Even a double cannot hold it. Only a minus after the exponent mark means too small: "1e-400"
    // reads as zero, keeping the leading sign. "-1e400" and "1e400" are refused.
    if (rw.ec == std::errc::result_out_of_range && text.find_first_of("eE") != std::string_view::npos &&
        text.find("-", text.find_first_of("eE")) != std::string_view::npos) {
        out = text[0] == '-' ? -F(0) : F(0);
        return true;
    }
    return false;
}

template <class F>
DecodeStatus decode_float(const Value& v, F& out, std::string_view name) {
    if (v.kind != Kind::Number) return type_error(v, name);
    if (float_text(v.text, out)) return std::nullopt;
    return value_error(v, name);
}

}  // namespace

bool float_from_text(std::string_view text, float& out) { return float_text(text, out); }
bool float_from_text(std::string_view text, double& out) { return float_text(text, out); }

// The name becomes the expected text of errors, such as "expected f32".
DecodeStatus Codec<float>::decode(const Value& v, float& out) { return decode_float(v, out, "f32"); }
DecodeStatus Codec<double>::decode(const Value& v, double& out) { return decode_float(v, out, "f64"); }
DecodeStatus Codec<std::uint64_t>::decode(const Value& v, std::uint64_t& out) {
    return decode_integer(v, out, "u64");
}
DecodeStatus Codec<std::uint32_t>::decode(const Value& v, std::uint32_t& out) {
    return decode_integer(v, out, "u32");
}
DecodeStatus Codec<std::int64_t>::decode(const Value& v, std::int64_t& out) {
    return decode_integer(v, out, "i64");
}
DecodeStatus Codec<std::int32_t>::decode(const Value& v, std::int32_t& out) {
    return decode_integer(v, out, "i32");
}

}  // namespace pv::json
