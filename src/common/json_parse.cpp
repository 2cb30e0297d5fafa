// The strict reader: nlohmann's SAX parser feeding our value tree.
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "common/json.hpp"
#include "common/json_record.hpp"
#include "common/text.hpp"

namespace pv::json {

namespace {

// Forward iterator over the text that reports how far the lexer has read, so values and
// errors can be given a position.
struct CountingIter {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char** reached = nullptr;

    reference operator*() const { return *p; }
    CountingIter& operator++() {
        ++p;
        if (reached && p > *reached) *reached = p;
        return *this;
    }
    CountingIter operator++(int) {
        CountingIter t = *this;
        ++*this;
        return t;
    }
    bool operator==(const CountingIter& o) const { return p == o.p; }
    bool operator!=(const CountingIter& o) const { return p != o.p; }
};

class TreeBuilder {
public:
    TreeBuilder(const char* begin, const char** reached) : begin_(begin), reached_(reached) {}

    // List mode: the text must be an array; each element is built alone and handed over as
    // soon as it is complete, so the whole list never exists as one tree.
    using ElementFn = std::function<DecodeStatus(Value&)>;
    void read_as_list(const ElementFn* element) { element_ = element; }
    DecodeStatus decode_error;

    using json = nlohmann::json;
    bool null() { return add(Value{}); }
    bool boolean(bool b) { return add(Value::from_bool(b)); }
    bool number_integer(json::number_integer_t n) { return add(Value::from_i64(n)); }
    bool number_unsigned(json::number_unsigned_t n) { return add(Value::from_u64(n)); }
    bool number_float(json::number_float_t, const json::string_t& lexeme) {
        Value v;
        v.kind = Kind::Number;
        v.text = lexeme;
        // An integer too wide for 64 bits arrives here with its integer text.
        v.integer = lexeme.find_first_of(".eE") == std::string::npos;
        return add(std::move(v));
    }
    bool string(json::string_t& s) {
        Value v;
        v.kind = Kind::String;
        v.text = std::move(s);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        Value v;
        v.kind = Kind::Object;
        return open(std::move(v));
    }
    bool key(json::string_t& k) {
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return closed();
    }
    bool start_array(std::size_t) {
        Value v;
        v.kind = Kind::Array;
        return open(std::move(v));
    }
    bool end_array() {
        if (element_ && stack_.empty()) return true;  // the list itself
        stack_.pop_back();
        return closed();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        error_ = what;
        return false;
    }

    Value root;
    std::string error_;

private:
    std::size_t here() const {
        std::size_t reached = static_cast<std::size_t>(*reached_ - begin_);
        return reached > 0 ? reached - 1 : 0;
    }
    // A finished element in list mode goes to the caller and is dropped.
    bool hand_over() {
        if (auto e = (*element_)(root)) {
            decode_error = std::move(e);
            return false;
        }
        root = Value{};
        return true;
    }
    bool closed() { return element_ && stack_.empty() ? hand_over() : true; }

    Value* place(Value v) {
        v.offset = here();
        if (element_ && !list_open_) {
            // The list's own value: anything but an array is refused before more is read.
            if (v.kind != Kind::Array) {
                decode_error = type_error(v, "a sequence");
                return nullptr;
            }
            list_open_ = true;
            return &root;
        }
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value* top = stack_.back();
        if (top->kind == Kind::Array) {
            top->items.push_back(std::move(v));
            return &top->items.back();
        }
        top->members.emplace_back(std::move(pending_key_), std::move(v));
        pending_key_.clear();
        return &top->members.back().second;
    }
    bool add(Value v) {
        bool element = element_ && list_open_ && stack_.empty();
        if (!place(std::move(v))) return false;
        return element ? hand_over() : true;
    }
    bool open(Value v) {
        bool list = element_ && !list_open_;
        // The list of list mode is a level of its own, though it is not on the stack.
        std::size_t depth = stack_.size() + 1 + (element_ && list_open_ ? 1 : 0);
        if (depth > kMaxNesting) {
            decode_error = DecodeError{"nesting deeper than " + std::to_string(kMaxNesting) + " levels", here()};
            return false;
        }
        Value* at = place(std::move(v));
        if (!at) return false;
        if (!list) stack_.push_back(at);
        return true;
    }

    const char* begin_;
    const char** reached_;
    const ElementFn* element_ = nullptr;
    bool list_open_ = false;
    std::vector<Value*> stack_;
    std::string pending_key_;
};

}  // namespace

std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// What the library would not refuse by itself.
Status check_text(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return Error{"a byte-order mark is not allowed at line 1 column 1"};
    // A raw NUL is never JSON; the library would take it for the end of the text.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return Error{"a NUL byte is not allowed at " + position_text(text, nul)};
    if (std::size_t valid = utf8_valid_prefix(text); valid != text.size())
        return Error{"invalid UTF-8 at " + position_text(text, valid)};
    return Status::success();
}

bool run_parser(std::string_view text, TreeBuilder& builder, const char*& reached) {
    CountingIter first{text.data(), &reached};
    CountingIter last{text.data() + text.size(), nullptr};
    return nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                     /*strict=*/true, /*ignore_comments=*/false);
}

}  // namespace

Result<Value> parse(std::string_view text) {
    if (Status st = check_text(text); !st) return Error{st.error()};
    const char* reached = text.data();
    TreeBuilder builder(text.data(), &reached);
    if (!run_parser(text, builder, reached)) {
        if (builder.decode_error) return Error{error_text(text, *builder.decode_error)};
        return Error{builder.error_.empty() ? std::string("invalid JSON") : builder.error_};
    }
    return std::move(builder.root);
}

Status parse_list(std::string_view text, const std::function<DecodeStatus(Value&)>& element) {
    if (Status st = check_text(text); !st) return st;
    const char* reached = text.data();
    TreeBuilder builder(text.data(), &reached);
    builder.read_as_list(&element);
    if (run_parser(text, builder, reached)) return Status::success();
    if (builder.decode_error) return Error{error_text(text, *builder.decode_error)};
    return Error{builder.error_.empty() ? std::string("invalid JSON") : builder.error_};
}

}  // namespace pv::json
