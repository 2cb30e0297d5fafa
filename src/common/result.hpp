/*
 * Carries either a value or an error text. Result<T> holds a variant whose index 0 is the value
 * and index 1 the Error, and Status holds an optional text that is empty on success.
 */
#pragma once
// Errors are values that carry a text the user can read.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pv {

struct Error {
    std::string text;
};

template <class T>
class Result {
public:
    // The implicit constructors let a function returning Result simply return either a T or an
    // Error.
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // value() and error() answer only in the matching state; otherwise std::get throws
    // std::bad_variant_access.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    // On an rvalue Result the value is moved out.
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

// Success or an error text.
class Status {
public:
    // A default-constructed Status is success.
    Status() = default;
    Status(Error e) : err_(std::move(e.text)) {}
    static Status success() { return {}; }
    bool ok() const { return !err_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return *err_; }

private:
    std::optional<std::string> err_;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

}  // namespace pv
