#pragma once
// Typed decoding and encoding of records, driven by one field table per record. The same
// table gives the writer its key order, so reading and writing cannot drift apart.
//
// A record is read from an object (keys in any order; a declared key given twice is refused;
// undeclared keys are skipped; an optional field may be null or absent) or from an array of
// exactly its field values in declared order (null for an optional field that is none).
// Integer fields refuse fractions, exponents, negatives and values too wide for them; 32-bit
// floats are parsed from the number's own text; a float too large for its width is refused.
//
// Declaring a record:
//     template <> struct pv::json::Record<Crell> {
//         static constexpr const char* name = "Crell";
//         static auto fields() { return std::tuple{field("id", &Crell::id), ...}; }
//     };
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace pv::json {

struct DecodeError {
    std::string message;
    std::size_t offset = 0;
};
using DecodeStatus = std::optional<DecodeError>;

DecodeError type_error(const Value& found, std::string_view expected);
// A float field's value from a number's text: any JSON number; one too large for the width is
// refused, one too small for it reads as zero.
bool float_from_text(std::string_view text, float& out);
bool float_from_text(std::string_view text, double& out);
DecodeError value_error(const Value& found, std::string_view expected);

template <class T, class Enable = void>
struct Codec;

template <class R>
struct Record;  // specialised per record type

template <class R, class M>
struct FieldDef {
    const char* name;
    M R::*member;
};
template <class R, class M>
constexpr FieldDef<R, M> field(const char* name, M R::*member) {
    return {name, member};
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// ---- primitives -----------------------------------------------------------------------------

template <>
struct Codec<std::string> {
    static DecodeStatus decode(const Value& v, std::string& out);
    static void encode(Writer& w, const std::string& s) { w.string(s); }
};
template <>
struct Codec<bool> {
    static DecodeStatus decode(const Value& v, bool& out);
    static void encode(Writer& w, bool b) { w.boolean(b); }
};
template <>
struct Codec<float> {
    static DecodeStatus decode(const Value& v, float& out);
    static void encode(Writer& w, float f) { w.f32(f); }
};
template <>
struct Codec<double> {
    static DecodeStatus decode(const Value& v, double& out);
    static void encode(Writer& w, double d) { w.f64(d); }
};
template <>
struct Codec<std::uint64_t> {
    static DecodeStatus decode(const Value& v, std::uint64_t& out);
    static void encode(Writer& w, std::uint64_t n) { w.u64(n); }
};
template <>
struct Codec<std::uint32_t> {
    static DecodeStatus decode(const Value& v, std::uint32_t& out);
    static void encode(Writer& w, std::uint32_t n) { w.u64(n); }
};
template <>
struct Codec<std::int64_t> {
    static DecodeStatus decode(const Value& v, std::int64_t& out);
    static void encode(Writer& w, std::int64_t n) { w.i64(n); }
};
template <>
struct Codec<std::int32_t> {
    static DecodeStatus decode(const Value& v, std::int32_t& out);
    static void encode(Writer& w, std::int32_t n) { w.i64(n); }
};
// A free-form value, kept as parsed.
template <>
struct Codec<Value> {
    static DecodeStatus decode(const Value& v, Value& out) {
        out = v;
        return std::nullopt;
    }
    static void encode(Writer& w, const Value& v) { w.value(v, false); }
};

template <class T>
struct Codec<std::optional<T>> {
    static DecodeStatus decode(const Value& v, std::optional<T>& out) {
        if (v.is_null()) {
            out.reset();
            return std::nullopt;
        }
        T inner{};
        if (auto e = Codec<T>::decode(v, inner)) return e;
        out = std::move(inner);
        return std::nullopt;
    }
    static void encode(Writer& w, const std::optional<T>& o) {
        if (o)
            Codec<T>::encode(w, *o);
        else
            w.null();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static DecodeStatus decode(const Value& v, std::vector<T>& out) {
        if (!v.is_array()) return type_error(v, "a sequence");
        out.clear();
        out.reserve(v.items.size());
        for (const Value& item : v.items) {
            T elem{};
            if (auto e = Codec<T>::decode(item, elem)) return e;
            out.push_back(std::move(elem));
        }
        return std::nullopt;
    }
    static void encode(Writer& w, const std::vector<T>& list) {
        w.begin_array();
        for (const T& elem : list) Codec<T>::encode(w, elem);
        w.end_array();
    }
};

// ---- records --------------------------------------------------------------------------------

template <class R>
struct Codec<R, std::void_t<decltype(Record<R>::fields())>> {
    static DecodeStatus decode(const Value& v, R& out) {
        auto fields = Record<R>::fields();
        constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
        if (v.is_array()) {
            if (v.items.size() != n) {
                return DecodeError{"invalid length " + std::to_string(v.items.size()) +
                                       ", expected struct " + Record<R>::name + " with " +
                                       std::to_string(n) + " elements",
                                   v.offset};
            }
            DecodeStatus err;
            std::size_t i = 0;
            std::apply(
                [&](auto&... f) {
                    ((err ? void() : void(err = Codec<std::decay_t<decltype(out.*(f.member))>>::decode(
                                              v.items[i], out.*(f.member))),
                      ++i),
                     ...);
                },
                fields);
            return err;
        }
        if (!v.is_object()) return type_error(v, std::string("struct ") + Record<R>::name);
        bool seen[n] = {};
        for (const auto& member : v.members) {
            // Plain references: lambdas cannot capture structured bindings everywhere (clang).
            const std::string& key = member.first;
            const Value& member_value = member.second;
            DecodeStatus err;
            bool matched = false;
            std::size_t i = 0;
            std::apply(
                [&](auto&... f) {
                    (((!matched && key == f.name)
                          ? void((matched = true,
                                  seen[i] ? void(err = DecodeError{std::string("duplicate field `") +
                                                                       f.name + "`",
                                                                   member_value.offset})
                                          : void((seen[i] = true,
                                                  err = Codec<std::decay_t<decltype(out.*(f.member))>>::
                                                      decode(member_value, out.*(f.member))))))
                          : void(),
                      ++i),
                     ...);
                },
                fields);
            if (err) return err;
        }
        DecodeStatus missing;
        std::size_t i = 0;
        std::apply(
            [&](auto&... f) {
                ((missing || seen[i] || is_optional<std::decay_t<decltype(out.*(f.member))>>::value
                      ? void()
                      : void(missing = DecodeError{std::string("missing field `") + f.name + "`",
                                                   v.offset}),
                  ++i),
                 ...);
            },
            fields);
        if (missing) return missing;
        // Optional fields that were absent read as none.
        i = 0;
        std::apply(
            [&](auto&... f) {
                ((seen[i] ? void() : reset_if_optional(out.*(f.member)), ++i), ...);
            },
            fields);
        return std::nullopt;
    }

    static void encode(Writer& w, const R& r) {
        w.begin_object();
        std::apply(
            [&](const auto&... f) {
                ((w.key(f.name), Codec<std::decay_t<decltype(r.*(f.member))>>::encode(w, r.*(f.member))),
                 ...);
            },
            Record<R>::fields());
        w.end_object();
    }

private:
    template <class M>
    static void reset_if_optional(M& m) {
        if constexpr (is_optional<M>::value) m.reset();
    }
};

// ---- entry points ---------------------------------------------------------------------------

// "<message> at line L column C" for an error found in text.
std::string error_text(std::string_view text, const DecodeError& e);

template <class T>
DecodeStatus decode_value(const Value& v, T& out) {
    return Codec<T>::decode(v, out);
}

// Parses and decodes a whole text; the error names the first problem with its position.
template <class T>
Result<T> decode_text(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed) return Error{parsed.error()};
    T out{};
    if (auto e = Codec<T>::decode(*parsed, out)) return Error{error_text(text, *e)};
    return out;
}

// Reads a JSON array one element at a time: `element` receives each element's value as soon as
// it is complete, and the value is dropped before the next one is read, so a long list never
// exists as one tree. A text that is not an array is refused at its first value, and an error
// from `element` stops the read at once; the error names its position.
Status parse_list(std::string_view text, const std::function<DecodeStatus(Value&)>& element);

// decode_text for a list, read with parse_list: a wrong shape is refused as soon as it is seen.
template <class T>
Result<std::vector<T>> decode_list_text(std::string_view text) {
    std::vector<T> out;
    Status st = parse_list(text, [&out](Value& v) -> DecodeStatus {
        T elem{};
        if (auto e = Codec<T>::decode(v, elem)) return e;
        out.push_back(std::move(elem));
        return std::nullopt;
    });
    if (!st) return Error{st.error()};
    return out;
}

template <class T>
void encode(Writer& w, const T& v) {
    Codec<T>::encode(w, v);
}
template <class T>
std::string encode_compact(const T& v) {
    Writer w(false);
    Codec<T>::encode(w, v);
    return w.take();
}
template <class T>
std::string encode_pretty(const T& v) {
    Writer w(true);
    Codec<T>::encode(w, v);
    return w.take();
}

}  // namespace pv::json
