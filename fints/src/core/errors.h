#pragma once

// The failures of the FinTS client. Messages of this layer are fixed English
// texts, except those of the network and the TAN entry, which reach the user
// and the error log as they are and so are German; the bank connectors word
// what the user sees.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/src/base/errors.h"
#include "fints/src/core/feedback.h"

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

// What the network did, so that callers word each case on its own.
enum class TransportFailure {
  other,
  timedOut,
  dropped,  // the connection closed before the answer
  refused,  // nothing listening at the address
  hostNotFound,
  untrustedCertificate,
  tlsFailed,
};

// The HTTP exchange failed; `statusCode` for a status failure. `notSent`
// where the request surely never left this machine (no host, connection or
// TLS session), so the bank cannot have seen it.
class FinTsTransportException : public FinTsException {
 public:
  explicit FinTsTransportException(const std::string& message,
                                   std::optional<int> statusCode = std::nullopt,
                                   bool notSent = false,
                                   TransportFailure failure = TransportFailure::other)
      : FinTsException(message, "FinTsTransportException"),
        statusCode_(statusCode),
        notSent_(notSent),
        failure_(failure) {}
  const std::optional<int>& statusCode() const { return statusCode_; }
  bool notSent() const { return notSent_; }
  TransportFailure failure() const { return failure_; }

 private:
  std::optional<int> statusCode_;
  bool notSent_;
  TransportFailure failure_;
};

inline constexpr const char* kTanEntryCancelled = "TAN-Eingabe abgebrochen";

// An error the bank reported; `feedback` is the list it was made from.
class FinTsBankException : public FinTsException {
 public:
  // Without a message, the message is made from the feedback's errors and locks.
  explicit FinTsBankException(FeedbackList feedback,
                              std::optional<std::string> message = std::nullopt,
                              std::string kind = "FinTsBankException");
  const FeedbackList& feedback() const { return feedback_; }

 private:
  FeedbackList feedback_;
};

#define KORVANE_FINTS_BANK_ERROR(Name, Base)                                                \
  class Name : public Base {                                                                \
   public:                                                                                  \
    explicit Name(FeedbackList feedback, std::optional<std::string> message = std::nullopt, \
                  std::string kind = #Name)                                                 \
        : Base(std::move(feedback), std::move(message), std::move(kind)) {}                 \
  };
KORVANE_FINTS_BANK_ERROR(FinTsDialogAbortedException, FinTsBankException)
KORVANE_FINTS_BANK_ERROR(FinTsLoginRefusedException, FinTsBankException)
KORVANE_FINTS_BANK_ERROR(FinTsPinException, FinTsLoginRefusedException)
KORVANE_FINTS_BANK_ERROR(FinTsLoginDataChangedException, FinTsLoginRefusedException)
KORVANE_FINTS_BANK_ERROR(FinTsTanException, FinTsBankException)
#undef KORVANE_FINTS_BANK_ERROR

// "9050: Teilweise fehlerhaft; 9800: Dialog abgebrochen [X]": the errors
// and locks of the feedback, each with its parameters.
std::string messageFromFeedback(const FeedbackList& feedback);
// The refusal a refused login's feedback amounts to.
std::exception_ptr loginRefusalFor(const FeedbackList& feedback);
// The error a response's feedback amounts to, or null. `completesApproval`
// for the answer to a TAN or approval submission.
std::exception_ptr bankExceptionIn(const FeedbackList& feedback, bool completesApproval = false);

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
