#pragma once
// JSON values, the strict reader and the one writer.
//
// The reader keeps object members in source order (repeated keys stay visible), keeps each
// number's text and whether it was written as an integer, and records where each value starts
// so that errors can name a line and column. The writer has a compact and a pretty form:
// two-space indent, no line feed after the last bracket, "[]" for an empty list, floats in
// their shortest round-trip text with ".0" on whole numbers, non-finite floats as null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace pv::json {

enum class Kind { Null, Bool, Number, String, Array, Object, Raw };

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    // Number: its text as written (or as formatted when built); String: the text;
    // Raw: JSON text written as it stands.
    std::string text;
    // Number: written without fraction and exponent.
    bool integer = false;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;
    // Byte offset of the value in the parsed text (0 for built values).
    std::size_t offset = 0;

    Value() = default;
    // Copying, writing, walking and freeing never recurse, so any depth (the reader takes up
    // to kMaxNesting, built values may go deeper) can be handled on a thread's stack.
    Value(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    static Value null() { return {}; }
    static Value from_bool(bool b);
    static Value from_string(std::string s);
    static Value from_u64(std::uint64_t n);
    static Value from_i64(std::int64_t n);
    // A 64-bit float; null when not finite.
    static Value from_f64(double d);
    // A 32-bit float field put into a map reply: widened to double (0.9f answers
    // 0.8999999761581421); null when not finite.
    static Value from_f32_widened(float f);
    static Value array(std::vector<Value> items = {});
    static Value object();
    // JSON text that is written as it stands (a record already encoded, for instance).
    static Value raw(std::string json_text);

    bool is_null() const { return kind == Kind::Null; }
    bool is_object() const { return kind == Kind::Object; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_string() const { return kind == Kind::String; }
    // Adds a member (objects built for replies).
    Value& set(std::string key, Value v);
    // The first member with that key, or nullptr.
    const Value* find(std::string_view key) const;
    // Kind name as used in error texts ("string", "integer", "map"...).
    std::string describe() const;
};

// Calls f on every value of the tree, parents before their children, without recursion. f may
// change the value it is given, its children included, before they are visited; answering
// false stops the walk, and then walk_values answers false.
template <class F>
bool walk_values(Value& root, F&& f) {
    std::vector<Value*> pending{&root};
    while (!pending.empty()) {
        Value* v = pending.back();
        pending.pop_back();
        if (!f(*v)) return false;
        for (auto it = v->members.rbegin(); it != v->members.rend(); ++it) pending.push_back(&it->second);
        for (auto it = v->items.rbegin(); it != v->items.rend(); ++it) pending.push_back(&*it);
    }
    return true;
}

// The deepest nesting of arrays and objects the reader takes; a deeper text is invalid. Every
// level costs a value of the tree, so without a bound a few megabytes of "[[[[" would cost
// gigabytes. Far above what anyone sends us: our deepest own file, annotations.json, nests 6
// levels, a pattern export 5, the model server's replies 4.
inline constexpr std::size_t kMaxNesting = 128;

// Parses one JSON value. Only JSON white space may stand around it; a byte-order mark, invalid
// UTF-8, comments, nesting deeper than kMaxNesting and trailing content are refused. The error
// names the first problem with its line and column.
Result<Value> parse(std::string_view text);

// Line and column (both from 1) of a byte offset.
std::string position_text(std::string_view text, std::size_t offset);

// Shortest round-trip texts; whole numbers keep ".0"; non-finite gives "null".
std::string format_f32(float f);
std::string format_f64(double d);

// How control characters other than line feed and tab are escaped in strings: the short JSON
// escapes (\b \f \r) where they exist, or always \u00xx (the events log's line form).
enum class ControlEscapes { Short, Hex };

class Writer {
public:
    explicit Writer(bool pretty = false, ControlEscapes escapes = ControlEscapes::Short)
        : pretty_(pretty), escapes_(escapes) {}

    void null();
    void boolean(bool b);
    void u64(std::uint64_t n);
    void i64(std::int64_t n);
    void f32(float f);
    void f64(double d);
    void string(std::string_view s);
    // JSON text written as it stands (must be compact JSON).
    void raw(std::string_view json_text);
    void begin_object();
    void key(std::string_view k);
    void end_object();
    void begin_array();
    void end_array();

    // A free-form value; object keys sorted by byte order when sort_keys is set.
    void value(const Value& v, bool sort_keys);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void newline_indent();
    void close(char bracket);
    struct Level {
        std::size_t count = 0;
        bool object = false;
    };
    bool pretty_;
    ControlEscapes escapes_;
    bool after_key_ = false;
    std::string out_;
    std::vector<Level> stack_;
};

void write_escaped(std::string& out, std::string_view s, ControlEscapes escapes = ControlEscapes::Short);

// Compact text of a free-form value built as a map reply (keys sorted).
std::string to_map_reply(const Value& v);
// Compact text of a value as it stands (member order kept).
std::string to_compact(const Value& v);
// Pretty text of a value as it stands.
std::string to_pretty(const Value& v);

}  // namespace pv::json
