#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orvane {

// An error that crosses a module boundary as a value. Exceptions never cross a GLib or COM
// callback, so every fallible operation of the shell and of the platform layer answers with a
// Result instead. It lives below both, so that the platform layer includes nothing above it.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  bool failed_ = false;
  Error error_;
};

inline Error make_error(std::string message) {
  return Error{std::move(message)};
}

}  // namespace orvane

namespace orvane::shell {

// The shell's code, and the program's, name it as the shell's own.
using orvane::Error;
using orvane::make_error;
using orvane::Result;

}  // namespace orvane::shell
