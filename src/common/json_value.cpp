#include <cmath>
#include <string>

#include "common/json.hpp"

namespace pv::json {

Value::~Value() {
    if (items.empty() && members.empty()) return;
    std::vector<Value> pending;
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
        case Kind::Number: return (integer ? "integer `" : "floating point `") + text + "`";
        case Kind::String: {
            std::string out = "string ";
            write_escaped(out, text);
            return out;
        }
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
        case Kind::Raw: return "value";
    }
    return "value";
}

}  // namespace pv::json
