#pragma once

// Whole FinTS 3.0 messages: business segments numbered and framed, plainly
// for anonymous dialogs or in the PIN/TAN security envelope, with a masked
// copy for the log; and the received message as a searchable list of
// segments with its feedback.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "fints/src/core/feedback.h"
#include "fints/src/core/syntax.h"
#include "fints/src/util/client_types.h"
#include "fints/src/v3/bpd.h"

namespace korvane::fints {

// The security data of one message; built afresh for each.
struct PinTanCredentials {
  std::string countryCode = "280";
  std::string bankCode;
  std::string userId;
  std::string systemId = "0";  // "0" before synchronisation
  std::string pin;
  std::string securityFunction = "999";  // the TAN method's code, "999" one-step
  bool twoStep() const { return securityFunction != "999"; }
};

struct OutgoingMessage {
  std::string bytes;
  std::vector<std::string> maskedPieces;
  // The log rendering: PIN and TAN as "***".
  std::string masked() const;
  // Overwrites the bytes (they hold the PIN) and empties the message.
  void clear();
};

// What a message draws from outside: the moment it is signed and the secure
// random source of the security control reference. Tests inject both.
struct MessageEnvironment {
  std::function<LocalDateTime()> clock = [] { return LocalDateTime::now(); };
  // Fills the buffer with cryptographically secure random bytes.
  std::function<void(unsigned char*, std::size_t)> randomBytes = secureRandomBytes;

  static void secureRandomBytes(unsigned char* out, std::size_t size);
};

OutgoingMessage buildMessage(const std::string& dialogId, int messageNumber,
                             const PinTanCredentials* credentials,
                             const std::vector<SegmentSpec>& segments,
                             const std::optional<std::string>& tan = std::nullopt,
                             const MessageEnvironment& environment = {});

// Base64, no line breaks.
std::string encodeTransport(std::string_view bytes);
// A raw message (starting with HNHBK after blanks) as it is, else base64
// across white space; undecodable bytes are returned unchanged.
std::string decodeTransport(std::string_view bytes);

// A received FinTS 3.0 message, the encrypted part spliced in at its place.
class IncomingMessage3 {
 public:
  // A FormatError for a broken message (run it inside parseBankData).
  static IncomingMessage3 parse(std::string bytes);
  static IncomingMessage3 combine(const IncomingMessage3& a, const IncomingMessage3& b);

  const std::vector<Segment>& segments() const { return segments_; }
  const FeedbackList& feedback() const { return feedback_; }
  const FeedbackList& globalFeedback() const { return globalFeedback_; }
  std::size_t weight() const { return weight_; }
  const std::vector<std::shared_ptr<const std::string>>& rawMessages() const {
    return rawMessages_;
  }

  const Segment* find(std::string_view type) const;
  std::vector<const Segment*> findAll(std::string_view type) const;
  std::optional<std::string> dialogId() const;
  bool messageRejected() const;
  FeedbackList feedbackOn(std::int64_t segmentNumber) const;
  std::vector<BankMessage> bankMessages() const;
  // The regular answer to that message.
  bool answers(std::int64_t messageNumber, const std::optional<std::string>& dialogId = {}) const;
  // The bank's refusal of that message as a whole.
  bool aborts(std::int64_t messageNumber, const std::optional<std::string>& dialogId = {}) const;

 private:
  IncomingMessage3() = default;
  void readFeedback();

  std::vector<Segment> segments_;
  FeedbackList feedback_;
  FeedbackList globalFeedback_;
  std::size_t weight_ = 0;
  std::vector<std::shared_ptr<const std::string>> rawMessages_;
};

// The feedback of one HIRMG or HIRMS segment.
FeedbackList feedbackOf(const Segment& segment);

// Fails (FinTsProtocolException) where `size` bytes exceed `maximumKb`.
void checkMessageSize(std::size_t size, std::optional<std::int64_t> maximumKb);

// The checks made on every message before it is sent: the PIN's length and
// the bank's maximum message size, from the parameter data or from
// parameters fetched anonymously since (`refresh`).
class MessageLimits {
 public:
  using BpdRef = std::shared_ptr<const Bpd3>;

  // `pin` only for the first message of a dialog with credentials. A failure
  // for a message with a PIN is kept as `rejection` and thrown on.
  void check(const BpdRef& bpd, std::size_t messageLength, const std::string* pin);
  void refresh(const BpdRef& bpd, const BpdRef& freshBpd);
  bool refreshed(const BpdRef& bpd) const { return fresh_ && fresh_->bpd == bpd; }
  // The last error of `check` for a message that carried a PIN, or null.
  const std::exception_ptr& rejection() const { return rejection_; }

 private:
  struct Fresh {
    BpdRef bpd;  // compared by identity
    std::optional<int> maximumKb;
    std::optional<int> maxPin, minPin;
  };
  std::optional<Fresh> fresh_;
  std::exception_ptr rejection_;
};

}  // namespace korvane::fints
