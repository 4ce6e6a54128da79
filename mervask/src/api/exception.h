#pragma once

#include <stdexcept>
#include <string>

// The engine sits below core, so it carries its own error kinds; they derive
// from the standard ones so callers may catch either.
namespace korvane::mervask {

// A change of a read-only value, a transaction used after its end.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bad bytes or text: a damaged line, a wrong export map.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value or key the engine does not accept.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Failures of the database as a whole, by code:
// 0 read-only, 1 not found, 2 codec signature, 3 closed,
// 4 the file could not be written (the next write checks the file and goes on
//   when it is whole; writes stay refused until reopened when it is not),
// 5 the file is open elsewhere.
class DatabaseException : public std::runtime_error {
 public:
  static constexpr int errReadOnly = 0;
  static constexpr int errDatabaseNotFound = 1;
  static constexpr int errInvalidCodec = 2;
  static constexpr int errDatabaseClosed = 3;
  static constexpr int errWriteFailed = 4;
  static constexpr int errDatabaseLocked = 5;

  // `detail` is the technical text behind the message (the file system's
  // words, the path) for the error log; the message is for the user.
  DatabaseException(int code, std::string message, std::string detail = {})
      : std::runtime_error(textOf(code, message)),
        code_(code),
        message_(std::move(message)),
        detail_(std::move(detail)) {}

  int code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }

 private:
  // Appended piece by piece: g++ 12 warns falsely on "literal" + string at -O3.
  static std::string textOf(int code, const std::string& message) {
    std::string s = "[";
    s += std::to_string(code);
    s += "] ";
    s += message;
    return s;
  }

  int code_;
  std::string message_;
  std::string detail_;
};

}  // namespace korvane::mervask
