// Argument decoding and its error texts.
#include "core/command.hpp"

namespace pv::core {

// Gives e.g. "invalid args `start` for command `recorder`: missing required key start" when the
// reason comes from missing.
std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += reason;
    return out;
}

namespace {

// The value under the key; null when the key is absent. The error when the request cannot be
// looked into.
Result<const json::Value*> lookup(const Request& r, const char* key) {
    // A bytes payload fails every key, optional ones included, before the arguments are looked at.
    if (r.bytes_payload)
        return Error{arg_error_text(r.name, key,
                                    "command " + r.name + " expected a value for key " + key +
                                        " but the IPC call used a bytes payload")};
    // Arguments that are not an object count as having no keys: a required key then reports
    // missing and an optional one gives none.
    if (!r.args.is_object()) return static_cast<const json::Value*>(nullptr);
    return r.args.find(key);
}

Error missing(const Request& r, const char* key) {
    return Error{arg_error_text(r.name, key, "command " + r.name + " missing required key " + key)};
}

template <class T>
Result<T> decode_typed(const Request& r, const char* key, bool required) {
    auto found = lookup(r, key);
    if (!found) return Error{found.error()};
    const json::Value* v = *found;
    // Only an absent key lands here; a key present with null is left to decode_value.
    if (!v) {
        if (required) return missing(r, key);
        return T{};
    }
    T out{};
    // decode_value answers an error only on failure, and its message becomes the reason after the
    // standard prefix.
    if (auto e = json::decode_value(*v, out)) return Error{arg_error_text(r.name, key, e->message)};
    return out;
}

}  // namespace

Result<std::string> decode_arg(const Request& r, const TextArg& a) {
    return decode_typed<std::string>(r, a.key, true);
}
Result<std::optional<std::string>> decode_arg(const Request& r, const OptTextArg& a) {
    return decode_typed<std::optional<std::string>>(r, a.key, false);
}
Result<std::optional<bool>> decode_arg(const Request& r, const OptBoolArg& a) {
    return decode_typed<std::optional<bool>>(r, a.key, false);
}
Result<std::uint64_t> decode_arg(const Request& r, const U64Arg& a) {
    return decode_typed<std::uint64_t>(r, a.key, true);
}
// Bypasses decode_typed so that a present null is returned as a value; only an absent key is
// reported missing.
Result<json::Value> decode_arg(const Request& r, const JsonArg& a) {
    auto found = lookup(r, a.key);
    if (!found) return Error{found.error()};
    if (!*found) return missing(r, a.key);
    return **found;
}

}  // namespace pv::core
