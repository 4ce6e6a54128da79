#include "fints/src/v3/message.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/secret.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

void MessageEnvironment::secureRandomBytes(unsigned char* out, std::size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1)
    throw std::runtime_error("No secure random numbers available");
}

std::string OutgoingMessage::masked() const {
  std::string joined;
  for (const auto& piece : maskedPieces) joined += piece;
  return decodeBankText(joined);
}

void OutgoingMessage::clear() {
  cleanse(bytes);
  bytes.shrink_to_fit();
  maskedPieces.clear();
}

namespace {

// A whole number drawn uniformly from [0, bound).
std::uint32_t uniformBelow(const MessageEnvironment& env, std::uint32_t bound) {
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  while (true) {
    unsigned char b[4];
    env.randomBytes(b, sizeof b);
    const std::uint32_t v = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                            (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    if (v < limit) return v % bound;
  }
}

// 14 digits, the first never 0.
std::string securityControlReference(const MessageEnvironment& env) {
  const std::uint32_t head = 100000000 + uniformBelow(env, 900000000);
  std::string tail = std::to_string(uniformBelow(env, 100000));
  return std::to_string(head) + std::string(5 - tail.size(), '0') + tail;
}

std::string paddedSize(std::size_t size) {
  std::string digits = std::to_string(size);
  return std::string(digits.size() < 12 ? 12 - digits.size() : 0, '0') + digits;
}

std::string header(std::size_t size, const std::string& dialogId, int messageNumber) {
  return SegmentSpec{"HNHBK", 3, {paddedSize(size), 300, Verbatim{dialogId}, messageNumber}}.build(
      1);
}

// Header, the pieces, trailer; the header's size covers all of them.
std::string framed(const std::vector<std::string_view>& body, const std::string& trailer,
                   const std::string& dialogId, int messageNumber, std::string* headerOut) {
  std::size_t length = header(0, dialogId, messageNumber).size() + trailer.size();
  for (auto piece : body) length += piece.size();
  std::string head = header(length, dialogId, messageNumber);
  if (headerOut != nullptr) *headerOut = head;
  std::string out;
  out.reserve(length);
  out += head;
  for (auto piece : body) out += piece;
  out += trailer;
  return out;
}

std::size_t totalSize(const std::vector<std::string>& pieces) {
  std::size_t n = 0;
  for (const auto& p : pieces) n += p.size();
  return n;
}

}  // namespace

OutgoingMessage buildMessage(const std::string& dialogId, int messageNumber,
                             const PinTanCredentials* credentials,
                             const std::vector<SegmentSpec>& segments,
                             const std::optional<std::string>& tan,
                             const MessageEnvironment& environment) {
  OutgoingMessage message;
  const int n = static_cast<int>(segments.size());
  if (credentials == nullptr) {
    std::vector<std::string> business;
    for (int i = 0; i < n; ++i) business.push_back(segments[i].build(i + 2));
    const std::string trailer = SegmentSpec{"HNHBS", 1, {messageNumber}}.build(n + 2);
    std::string head;
    message.bytes =
        framed({business.begin(), business.end()}, trailer, dialogId, messageNumber, &head);
    message.maskedPieces.push_back(head);
    for (auto& b : business) message.maskedPieces.push_back(std::move(b));
    message.maskedPieces.push_back(trailer);
    return message;
  }

  const PinTanCredentials& c = *credentials;
  const LocalDateTime now = environment.clock();
  const SpecValue profile = SpecValue::List{"PIN", c.twoStep() ? 2 : 1};
  const SpecValue sender = SpecValue::List{1, std::nullopt, Verbatim{c.systemId}};
  const SpecValue timestamp = SpecValue::List{1, formatFintsDate(now), formatFintsTime(now)};
  const auto keyName = [&c](const char* keyType) {
    return SpecValue::List{c.countryCode, c.bankCode, c.userId, keyType, 0, 0};
  };
  const std::string reference = securityControlReference(environment);

  std::vector<std::string> inner;
  inner.push_back(SegmentSpec{
      "HNSHK",
      4,
      {profile, c.securityFunction, reference, 1, 1, sender, 1, timestamp,
       SpecValue::List{1, 999, 1}, SpecValue::List{6, 10, 16},
       keyName("S")}}.build(2));
  for (int i = 0; i < n; ++i) inner.push_back(segments[i].build(i + 3));
  const int shaNumber = n + 3;
  inner.push_back(
      SegmentSpec{"HNSHA", 2, {reference, std::nullopt, SpecValue::List{c.pin, tan}}}.build(
          shaNumber));
  const std::string maskedSha =
      SegmentSpec{
          "HNSHA",
          2,
          {reference, std::nullopt, SpecValue::List{"***", tan ? SpecValue("***") : SpecValue()}}}
          .build(shaNumber);

  // The PIN/TAN procedure sends its data in clear: the encryption head names
  // a key of eight zero bytes and HNVSD carries the signed segments as they are.
  const std::string vsk = SegmentSpec{
      "HNVSK",
      3,
      {profile, 998, 1, sender, timestamp,
       SpecValue::List{2, 2, 13, Binary{std::string(8, '\0')}, 5, 1}, keyName("V"),
       0}}.build(998);
  std::string innerBytes;
  innerBytes.reserve(totalSize(inner));
  for (const auto& s : inner) innerBytes += s;
  std::string vsd = SegmentSpec{"HNVSD", 1, {Binary{std::move(innerBytes)}}}.build(999);
  const std::string trailer = SegmentSpec{"HNHBS", 1, {messageNumber}}.build(n + 4);
  message.bytes = framed({vsk, vsd}, trailer, dialogId, messageNumber, nullptr);
  cleanse(vsd);
  cleanse(inner.back());

  std::vector<std::string> maskedInner(inner.begin(), inner.end() - 1);
  maskedInner.push_back(maskedSha);
  std::vector<std::string> body;
  body.push_back(vsk);
  body.push_back("HNVSD:999:1+@" + std::to_string(totalSize(maskedInner)) + "@");
  for (auto& s : maskedInner) body.push_back(std::move(s));
  body.push_back("'");
  std::string head;
  framed({body.begin(), body.end()}, trailer, dialogId, messageNumber, &head);
  message.maskedPieces.push_back(head);
  for (auto& b : body) message.maskedPieces.push_back(std::move(b));
  message.maskedPieces.push_back(trailer);
  return message;
}

std::string encodeTransport(std::string_view bytes) { return base64Encode(bytes); }

namespace {

bool startsWithMessageHeader(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\v' ||
                              bytes[i] == '\f' || bytes[i] == '\r' || bytes[i] == ' '))
    ++i;
  return bytes.substr(i).starts_with("HNHBK");
}

}  // namespace

std::string decodeTransport(std::string_view bytes) {
  if (startsWithMessageHeader(bytes)) return std::string(bytes);
  try {
    const Bytes decoded = base64Decode(withoutWhitespace(lenientUtf8(bytes)));
    return std::string(decoded.begin(), decoded.end());
  } catch (const FormatError&) {
    return std::string(bytes);
  }
}

FeedbackList feedbackOf(const Segment& segment) {
  FeedbackList out;
  for (std::size_t i = 1; i < segment.groupCount(); ++i) {
    auto code = segment.text(i);
    if (!code) continue;
    FinTsFeedback f{*code, segment.text(i, 1), segment.text(i, 2).value_or(""), {}};
    for (std::size_t j = 3; j < segment.group(i).size(); ++j)
      f.parameters.push_back(segment.verbatim(i, j).value_or(""));
    out.push_back(std::move(f));
  }
  return out;
}

IncomingMessage3 IncomingMessage3::parse(std::string bytes) {
  auto buffer = std::make_shared<const std::string>(std::move(bytes));
  std::vector<Segment> outer;
  try {
    outer = parseSegments(buffer, *buffer);
  } catch (const FormatError&) {
    if (startsWithMessageHeader(*buffer)) throw;
  }
  if (outer.empty() || outer.front().type() != "HNHBK")
    throw FormatError("Not a FinTS message: no message header");
  if (outer.back().type() != "HNHBS")
    throw FormatError("Incomplete FinTS message: no message trailer");
  std::size_t frames = 0, encrypted = 0;
  for (const auto& s : outer) {
    const std::string type = s.type();
    if (type == "HNHBK" || type == "HNHBS") ++frames;
    if (type == "HNVSD") ++encrypted;
  }
  if (frames > 2) throw FormatError("More than one FinTS message");
  if (encrypted > 1) throw FormatError("More than one encrypted part (HNVSD)");

  IncomingMessage3 message;
  for (auto& s : outer) {
    if (s.type() != "HNVSD") {
      message.segments_.push_back(std::move(s));
      continue;
    }
    const auto inner = s.binary(1);
    if (!inner) throw FormatError("Encrypted data (HNVSD) without binary data");
    for (auto& i : parseSegments(buffer, *inner)) message.segments_.push_back(std::move(i));
  }
  std::size_t elements = 0;
  for (const auto& s : message.segments_) elements += s.elementCount();
  message.weight_ = elements * 512 + buffer->size();
  message.rawMessages_.push_back(buffer);
  message.readFeedback();
  return message;
}

void IncomingMessage3::readFeedback() {
  feedback_.clear();
  globalFeedback_.clear();
  FeedbackList local;
  for (const auto& s : segments_) {
    const std::string type = s.type();
    if (type == "HIRMG") {
      for (auto& f : feedbackOf(s)) globalFeedback_.push_back(std::move(f));
    } else if (type == "HIRMS") {
      for (auto& f : feedbackOf(s)) local.push_back(std::move(f));
    }
  }
  feedback_ = globalFeedback_;
  feedback_.insert(feedback_.end(), local.begin(), local.end());
}

IncomingMessage3 IncomingMessage3::combine(const IncomingMessage3& a, const IncomingMessage3& b) {
  IncomingMessage3 out;
  out.segments_ = a.segments_;
  out.segments_.insert(out.segments_.end(), b.segments_.begin(), b.segments_.end());
  out.rawMessages_ = a.rawMessages_;
  out.rawMessages_.insert(out.rawMessages_.end(), b.rawMessages_.begin(), b.rawMessages_.end());
  out.weight_ = a.weight_ + b.weight_;
  out.readFeedback();
  return out;
}

const Segment* IncomingMessage3::find(std::string_view type) const {
  for (const auto& s : segments_) {
    if (s.type() == type) return &s;
  }
  return nullptr;
}

std::vector<const Segment*> IncomingMessage3::findAll(std::string_view type) const {
  std::vector<const Segment*> out;
  for (const auto& s : segments_) {
    if (s.type() == type) out.push_back(&s);
  }
  return out;
}

std::optional<std::string> IncomingMessage3::dialogId() const {
  const Segment* head = find("HNHBK");
  return head ? head->verbatim(3) : std::nullopt;
}

bool IncomingMessage3::messageRejected() const { return hasErrors(globalFeedback_); }

FeedbackList IncomingMessage3::feedbackOn(std::int64_t segmentNumber) const {
  FeedbackList out;
  for (const auto* s : findAll("HIRMS")) {
    if (s->integer(0, 3) == segmentNumber) {
      for (auto& f : feedbackOf(*s)) out.push_back(std::move(f));
    }
  }
  return out;
}

std::vector<BankMessage> IncomingMessage3::bankMessages() const {
  std::vector<BankMessage> out;
  for (const auto* s : findAll("HIKIM"))
    out.push_back(BankMessage{s->text(1).value_or(""), s->text(2).value_or("")});
  return out;
}

namespace {

bool hasNonEmpty(const Group& group) {
  return std::any_of(group.begin(), group.end(), [](const DataElement& e) { return !e.isEmpty(); });
}

}  // namespace

bool IncomingMessage3::answers(std::int64_t messageNumber,
                               const std::optional<std::string>& dialogId) const {
  const Segment* head = find("HNHBK");
  if (head == nullptr || segments_.empty() || segments_.back().type() != "HNHBS") return false;
  if (head->integer(4) != messageNumber || segments_.back().integer(1) != messageNumber)
    return false;
  if (dialogId && head->verbatim(3) != dialogId) return false;
  if (!hasNonEmpty(head->group(5))) return true;
  if (head->integer(5, 1) != messageNumber) return false;
  return !dialogId || head->verbatim(5, 0) == dialogId;
}

bool IncomingMessage3::aborts(std::int64_t messageNumber,
                              const std::optional<std::string>& dialogId) const {
  if (segments_.empty()) return false;
  const Segment& head = segments_.front();
  const auto idMatches = [&dialogId](const std::optional<std::string>& id) {
    return id == "unbekannt" || id == dialogId;
  };
  const auto numberMatches = [messageNumber](const std::optional<std::int64_t>& n) {
    return n == 9999 || n == messageNumber;
  };
  if (dialogId && !idMatches(head.verbatim(3))) return false;
  if (!numberMatches(head.integer(4))) return false;
  if (hasNonEmpty(head.group(5))) {
    if (dialogId && !idMatches(head.verbatim(5, 0))) return false;
    if (!numberMatches(head.integer(5, 1))) return false;
  }
  std::string types;
  for (const auto& s : segments_) {
    if (!types.empty()) types += ' ';
    types += s.type();
  }
  if (hasErrors(globalFeedback_) && types == "HNHBK HIRMG HNHBS") return true;
  const bool namesUnknown = head.verbatim(3) == "unbekannt" || head.integer(4) == 9999;
  if (namesUnknown && hasErrors(feedback_)) {
    return std::all_of(segments_.begin(), segments_.end(), [](const Segment& s) {
      const std::string t = s.type();
      return t == "HNHBK" || t == "HNHBS" || t == "HNVSK" || t == "HNSHK" || t == "HNSHA" ||
             t == "HIRMG" || t == "HIRMS";
    });
  }
  return false;
}

void checkMessageSize(std::size_t size, std::optional<std::int64_t> maximumKb) {
  if (!maximumKb || *maximumKb <= 0) return;
  const std::size_t kb = size / 1024 + (size % 1024 != 0 ? 1 : 0);
  if (static_cast<std::size_t>(*maximumKb) < kb)
    throw FinTsProtocolException("A message of " + std::to_string(size) +
                                 " bytes exceeds the bank's maximum message size of " +
                                 std::to_string(*maximumKb) + " KB");
}

void MessageLimits::check(const BpdRef& bpd, std::size_t messageLength, const std::string* pin) {
  const bool freshCounts = refreshed(bpd);
  try {
    if (pin != nullptr) {
      if (freshCounts) {
        requirePinLength(*pin, fresh_->maxPin, fresh_->minPin);
      } else if (bpd) {
        requirePinLength(*pin, bpd->pinTanParameters().maxPinLength,
                         bpd->pinTanParameters().minPinLength);
      }
    }
    const std::optional<int> maximumKb = freshCounts ? fresh_->maximumKb
                                         : bpd       ? bpd->bankInfo().maxMessageSize
                                                     : std::optional<int>();
    checkMessageSize(messageLength, maximumKb);
  } catch (...) {
    if (pin != nullptr) rejection_ = std::current_exception();
    throw;
  }
}

void MessageLimits::refresh(const BpdRef& bpd, const BpdRef& freshBpd) {
  if (!freshBpd || (bpd && freshBpd->bankInfo().bpdVersion == bpd->bankInfo().bpdVersion)) return;
  Fresh fresh{bpd, freshBpd->bankInfo().maxMessageSize, std::nullopt, std::nullopt};
  if (freshBpd->statesPinLength()) {
    fresh.maxPin = freshBpd->pinTanParameters().maxPinLength;
    fresh.minPin = freshBpd->pinTanParameters().minPinLength;
  } else if (refreshed(bpd)) {
    fresh.maxPin = fresh_->maxPin;
    fresh.minPin = fresh_->minPin;
  } else if (bpd) {
    fresh.maxPin = bpd->pinTanParameters().maxPinLength;
    fresh.minPin = bpd->pinTanParameters().minPinLength;
  }
  fresh_ = std::move(fresh);
}

}  // namespace korvane::fints
