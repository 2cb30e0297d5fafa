/*
 * Copying and freeing a Value tree without recursion, and the constructors that build values. The
 * copy walks an explicit stack of (target, source) pairs. The destructor moves descendants into a
 * flat vector, so each Value it destroys already has no children. Built numbers carry their
 * formatted text and integer flag, which the writer prints as they stand.
 */
#include <cmath>
#include <string>

#include "common/json.hpp"

namespace pv::json {

namespace {

// Copies everything but the children; the copy constructor fills those through its own stack.
void copy_scalars(Value& to, const Value& from) {
    to.kind = from.kind;
    to.boolean = from.boolean;
    to.text = from.text;
    to.integer = from.integer;
    to.offset = from.offset;
}

}  // namespace

Value::Value(const Value& other) {
    copy_scalars(*this, other);
    // Each child list is sized before its elements are queued, so the queued pointers stay put.
    std::vector<std::pair<Value*, const Value*>> pending{{this, &other}};
    // Each pending pair has its scalars copied already; its children are still to be made.
    while (!pending.empty()) {
        auto [to, from] = pending.back();
        pending.pop_back();
        to->items.resize(from->items.size());
        for (std::size_t i = 0; i < from->items.size(); ++i) {
            copy_scalars(to->items[i], from->items[i]);
            pending.emplace_back(&to->items[i], &from->items[i]);
        }
        to->members.reserve(from->members.size());
        for (const auto& [key, member] : from->members) {
            to->members.emplace_back(key, Value{});
            copy_scalars(to->members.back().second, member);
        }
        // Pointers to members are queued only after every member of this object has been appended.
        for (std::size_t i = 0; i < from->members.size(); ++i)
            pending.emplace_back(&to->members[i].second, &from->members[i].second);
    }
}

Value& Value::operator=(const Value& other) {
    // Built through the non-recursive copy constructor, then moved in. The old children are freed
    // by destructors that do not recurse.
    if (this != &other) *this = Value(other);
    return *this;
}

Value::~Value() {
    if (items.empty() && members.empty()) return;
    std::vector<Value> pending;
    // Moving the children out empties their lists. So when `last` ends, its own destructor returns
    // at once. For [[[1]]], each level is handed to `pending` in turn, and native depth stays at
    // one.
    auto take_children = [&pending](Value& v) {
        for (Value& item : v.items) pending.push_back(std::move(item));
        for (auto& member : v.members) pending.push_back(std::move(member.second));
        v.items.clear();
        v.members.clear();
    };
    take_children(*this);
    while (!pending.empty()) {
        Value last = std::move(pending.back());
        pending.pop_back();
        take_children(last);
    }
}

Value Value::from_bool(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}

Value Value::from_string(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

Value Value::from_u64(std::uint64_t n) {
    Value v;
    v.kind = Kind::Number;
    v.integer = true;
    // 42 becomes "42", marked as an integer.
    v.text = std::to_string(n);
    return v;
}

Value Value::from_i64(std::int64_t n) {
    Value v;
    v.kind = Kind::Number;
    v.integer = true;
    v.text = std::to_string(n);
    return v;
}

Value Value::from_f64(double d) {
    // Null rather than a number, so no text such as "inf" is ever written.
    if (!std::isfinite(d)) return null();
    Value v;
    v.kind = Kind::Number;
    v.text = format_f64(d);
    return v;
}

Value Value::from_f32_widened(float f) { return from_f64(static_cast<double>(f)); }

Value Value::array(std::vector<Value> items) {
    Value v;
    v.kind = Kind::Array;
    v.items = std::move(items);
    return v;
}

Value Value::object() {
    Value v;
    v.kind = Kind::Object;
    return v;
}

Value Value::raw(std::string json_text) {
    Value v;
    v.kind = Kind::Raw;
    v.text = std::move(json_text);
    return v;
}

Value& Value::set(std::string key, Value v) {
    // Turns any value into an object and appends without checking for the key. A repeated key adds
    // a second member, and find answers the first one.
    kind = Kind::Object;
    members.emplace_back(std::move(key), std::move(v));
    return *this;
}

const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

std::string Value::describe() const {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
        // For example: integer `42`, or floating point `1.5`.
        case Kind::Number: return (integer ? "integer `" : "floating point `") + text + "`";
        case Kind::String: {
            std::string out = "string ";
            // The text is escaped by write_escaped, so control characters cannot break the error
            // line.
            write_escaped(out, text);
            return out;
        }
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
        case Kind::Raw: return "value";
    }
    // Reached only when kind holds a number outside the enum.
    return "value";
}

}  // namespace pv::json
