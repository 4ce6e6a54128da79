#pragma once

// The failures of the FinTS client. Messages of this layer are fixed English
// texts; the bank connectors word what the user sees.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/src/base/errors.h"

namespace korvane::fints {

// Every FinTS error carries its message and the name of its kind; what()
// is the text form "<kind>: <message>".
class FinTsException : public std::runtime_error {
 public:
  explicit FinTsException(const std::string& message, std::string kind = "FinTsException")
      : std::runtime_error(kind + ": " + message), message_(message), kind_(std::move(kind)) {}

  const std::string& message() const { return message_; }
  const std::string& kind() const { return kind_; }

 private:
  std::string message_;
  std::string kind_;
};

// Broken or unexpected bank behaviour, malformed bank data among it.
class FinTsProtocolException : public FinTsException {
 public:
  explicit FinTsProtocolException(const std::string& message,
                                  std::string kind = "FinTsProtocolException")
      : FinTsException(message, std::move(kind)) {}
};

// The HTTP exchange failed; `statusCode` for a status failure.
class FinTsTransportException : public FinTsException {
 public:
  explicit FinTsTransportException(const std::string& message,
                                   std::optional<int> statusCode = std::nullopt)
      : FinTsException(message, "FinTsTransportException"), statusCode_(statusCode) {}
  const std::optional<int>& statusCode() const { return statusCode_; }

 private:
  std::optional<int> statusCode_;
};

// Kinds that carry nothing but their message.
#define KORVANE_FINTS_ERROR(Name)                                                 \
  class Name : public FinTsException {                                            \
   public:                                                                        \
    explicit Name(const std::string& message) : FinTsException(message, #Name) {} \
  };
KORVANE_FINTS_ERROR(FinTsTanCancelledException)
KORVANE_FINTS_ERROR(FinTsTanSetupException)
KORVANE_FINTS_ERROR(FinTsUnsupportedException)
KORVANE_FINTS_ERROR(FinTsDecoupledTimeoutException)
#undef KORVANE_FINTS_ERROR

// The state error of a client used after its close (not a FinTS error).
inline StateError clientClosedError() { return StateError("The FinTS client is closed"); }

// Bank data that does not have its form. A format error, so every handler
// of format errors catches it; what() is the message alone.
class BankDataFormatException : public FormatError {
 public:
  explicit BankDataFormatException(const std::string& message,
                                   std::optional<std::string> source = std::nullopt,
                                   std::optional<std::size_t> offset = std::nullopt)
      : FormatError(message), source_(std::move(source)), offset_(offset) {}

  // The offending text, where the reader names it.
  const std::optional<std::string>& source() const { return source_; }
  // Position of the fault in the source, in code points.
  const std::optional<std::size_t>& offset() const { return offset_; }
  std::string debugText() const { return "FormatException: " + std::string(what()); }

 private:
  std::optional<std::string> source_;
  std::optional<std::size_t> offset_;
};

// Runs a reader of bank data; any format error it raises becomes a protocol
// error "Malformed bank data: <message>". Every other error passes unchanged.
template <typename Read>
auto parseBankData(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const FormatError& e) {
    throw FinTsProtocolException("Malformed bank data: " + std::string(e.what()));
  }
}

}  // namespace korvane::fints
