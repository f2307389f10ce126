// What an engine operation gives back. An operation that either succeeds or
// fails for a reason to show the user returns a Result: its value, or the
// failure with its cause. An operation whose outcome comes in several kinds
// the caller acts on (a merge, an undo, a catch-up) returns a report of its
// own (UpdateResult, UndoResult, CatchUpResult): an outcome, and the cause
// as text. The file-system seam below both reports the operating system's
// own error codes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace varnick {

// Why an operation failed, in words for the user: "cannot open
// /home/u/Dorvane/DVSYMBOL.TXT: No such file or directory".
struct Failure {
  std::string cause;
  // Part of a change was left in place (another program changed a file
  // meanwhile, say); the cause says what.
  bool leftChanged = false;
};

template <class T, class E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value converts
  Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT: so does a failure

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E failure) : failure_(std::move(failure)) {}  // NOLINT: a failure converts

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return *failure_; }

 private:
  std::optional<E> failure_;
};

using Status = Result<void>;

// The one wording of a failed file operation: "cannot <verb> <path>: <reason>".
// The verb may name what the path is: "write the merge journal".
std::string CannotText(std::string_view verb, const std::filesystem::path& path, std::string_view reason);
inline Failure Cannot(std::string_view verb, const std::filesystem::path& path, std::error_code error) {
  return {CannotText(verb, path, error.message())};
}
inline Failure Cannot(std::string_view verb, const std::filesystem::path& path, std::string_view reason) {
  return {CannotText(verb, path, reason)};
}

}  // namespace varnick
