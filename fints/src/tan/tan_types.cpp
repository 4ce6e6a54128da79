/*
 * Turns the raw challenge fields of a bank into a TanChallenge and its message into text for
 * display. Creation looks for an image or a flicker code, first in the separate challenge data and
 * then inside the message, and keeps the message in its received form. The cleaning up happens on
 * request in plainMessage, which unwraps combined texts and converts markup where the method
 * allows it. Later changes to a challenge are made on copies, so the one already handed out stays
 * as it was.
 */
#include "fints/src/tan/tan_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

// The switch has no default, so that compilers which check enum coverage can report a missing
// case; the return after it serves values outside the enumerators.
std::string debugText(TanMediumRequirement requirement) {
  switch (requirement) {
    case TanMediumRequirement::notAllowed:
      return "TanMediumRequirement.notAllowed";
    case TanMediumRequirement::optional:
      return "TanMediumRequirement.optional";
    case TanMediumRequirement::required:
      return "TanMediumRequirement.required";
  }
  return {};
}

std::string debugText(TanMediumStatus status) {
  switch (status) {
    case TanMediumStatus::active:
      return "TanMediumStatus.active";
    case TanMediumStatus::available:
      return "TanMediumStatus.available";
    case TanMediumStatus::activeFollowUpCard:
      return "TanMediumStatus.activeFollowUpCard";
    case TanMediumStatus::availableFollowUpCard:
      return "TanMediumStatus.availableFollowUpCard";
    case TanMediumStatus::unknown:
      return "TanMediumStatus.unknown";
  }
  return {};
}

// One shared instance, built on first use, so the returned reference stays valid after the call.
const TanMethod& TanMethod::oneStep() {
  static const TanMethod method{.securityFunction = "999", .name = "One-step (PIN only)"};
  return method;
}

std::string TanMedium::debugText() const {
  // The card number is passed through maskedId, and the medium's name is left out of the text. The
  // qualified call below is needed because this member hides the free function.
  const std::string shown = cardNumber ? maskedId(*cardNumber) : mediumClass;
  return "TanMedium(" + shown + ", " + fints::debugText(status) + ")";
}

std::string debugText(HhdVersion version) {
  return version == HhdVersion::hhd14 ? "HhdVersion.hhd14" : "HhdVersion.hhd13";
}

// Expects a two-byte type length, the type, a two-byte image length and the image, high byte
// first. For "image/png" the type length is 9, the image length stands at offsets 11 and 12, and
// the image starts at 13. Bytes after the image are ignored.
std::optional<TanImage> TanImage::tryParse(std::string_view data) {
  // Goes through unsigned char, since a negative char would spoil the lengths put together from
  // two bytes.
  const auto at = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(data[i]));
  };
  if (data.size() <= 3) return std::nullopt;
  const std::size_t typeLength = at(0) << 8 | at(1);
  // Ensures that both bytes of the image length exist before they are read below.
  if (typeLength == 0 || data.size() < typeLength + 4) return std::nullopt;
  std::string type = decodeLatin1(data.substr(2, typeLength));
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::string_view kTypes[] = {"image/png", "image/jpeg", "image/gif",
                                                "image/webp", "image/bmp"};
  // The whole type must match, so one with parameters after it is refused. The image bytes
  // themselves are not compared with the type.
  if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
    return std::nullopt;
  const std::size_t imageLength = at(typeLength + 2) << 8 | at(typeLength + 3);
  if (imageLength == 0 || data.size() < typeLength + 4 + imageLength) return std::nullopt;
  const std::string_view image = data.substr(typeLength + 4, imageLength);
  return TanImage{Bytes(image.begin(), image.end())};
}

std::optional<std::string> challengeText(std::optional<std::string_view> text) {
  if (!text || text->empty() || *text == "nochallenge") return std::nullopt;
  return std::string(*text);
}

// Sources are tried from the most specific to the least: an image in the challenge data, a flicker
// code there, a flicker code in the message, a PNG in the message. Each step runs only if the
// earlier ones found nothing, so a challenge never carries both an image and a flicker code.
TanChallenge TanChallenge::create(std::optional<std::string> challengeHhdUc, bool decoupled,
                                  std::optional<std::string> message, TanMethod method,
                                  std::optional<std::string> taskReference,
                                  std::optional<std::string> mediumName,
                                  std::optional<LocalDateTime> validUntil) {
  TanChallenge challenge{.method = std::move(method)};
  if (challengeHhdUc && challengeHhdUc->empty()) challengeHhdUc.reset();
  if (challengeHhdUc) {
    challenge.image = TanImage::tryParse(*challengeHhdUc);
    if (!challenge.image)
      challenge.flickerCode = FlickerCode::tryParse(decodeLatin1(*challengeHhdUc));
  }
  // tryParse also reads bare codes, so without the test for a combined text a plain message
  // "0070512345" would be taken for a flicker code.
  if (!challenge.image && !challenge.flickerCode && message && hasEmbeddedFlickerCode(*message))
    challenge.flickerCode = FlickerCode::tryParse(*message);
  if (!challenge.image && !challenge.flickerCode && message) {
    if (auto png = embeddedPng(*message)) challenge.image = TanImage{std::move(*png)};
  }
  challenge.taskReference = std::move(taskReference);
  challenge.message = challengeText(message);
  // Moved only now, after the parsing above has read it; the data is kept even if neither form was
  // recognised.
  challenge.challengeHhdUc = std::move(challengeHhdUc);
  challenge.decoupled = decoupled;
  challenge.validUntil = validUntil;
  challenge.mediumName = std::move(mediumName);
  return challenge;
}

namespace {

constexpr std::size_t kMaxStructuredLength = 65536;

std::optional<std::string> namedEntity(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"amp", "&"},       {"lt", "<"},   {"gt", ">"},    {"quot", "\""}, {"apos", "'"},
      {"nbsp", "\u00A0"}, {"auml", "ä"}, {"ouml", "ö"},  {"uuml", "ü"},  {"Auml", "Ä"},
      {"Ouml", "Ö"},      {"Uuml", "Ü"}, {"szlig", "ß"}, {"euro", "€"}};
  for (const auto& [key, value] : kNames)
    if (key == name) return std::string(value);
  return std::nullopt;
}

// Returns none for a reference that names no valid character, and the caller then leaves it as
// written. "#8364" and "#x20AC" both give the euro sign.
std::optional<std::string> numericEntity(std::string_view reference) {
  const bool hex = reference.starts_with("#x");
  const std::string digits(reference.substr(hex ? 2 : 1));
  // Eight hex digits still fit an unsigned long of 32 bits, so strtoul cannot overflow.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  // The pattern of the caller lets hex digits through without the "x", as in "#1F", which is no
  // decimal number.
  if (!hex && digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  // Zero, surrogates and values beyond the Unicode range are no characters that UTF-8 can carry
  // here.
  if (value < 1 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  std::string out;
  appendUtf8(out, static_cast<char32_t>(value));
  return out;
}

// Tags go before entities, so that "&lt;b&gt;" ends up as a visible "<b>" and is not removed as
// markup. "<p>Amount</p><p>5 &euro;</p>" becomes a line feed, "Amount", two line feeds, "5 €" and
// a line feed before the final trimming.
std::string structuredToPlain(std::string_view text) {
  static const Regex lineBreak(R"(<br\b[^<>]*>)", Regex::kIgnoreCase);
  static const Regex block(R"(</?(?:p|li)\b[^<>]*>)", Regex::kIgnoreCase);
  static const Regex formatting(R"(</?(?:b|i|u|ul|ol)\b[^<>]*>)", Regex::kIgnoreCase);
  static const Regex entity(R"(&(#x?[0-9a-fA-F]+|[a-zA-Z]+);)");
  static const Regex lineFeeds("\n{3,}");
  std::string plain = lineBreak.replaceAll(text, "\n");
  plain = block.replaceAll(plain, "\n");
  plain = formatting.replaceAll(plain, "");
  // Replaced in a single pass: "&amp;lt;" yields "&lt;" and is not decoded again.
  plain = entity.replaceAll(plain, [](const Regex::Match& match) {
    const std::string_view reference = *match.groups[1];
    const auto character =
        reference.starts_with('#') ? numericEntity(reference) : namedEntity(reference);
    return character ? *character : std::string(match.text());
  });
  // Has to follow the entities, as "&#10;" can add line feeds too.
  plain = lineFeeds.replaceAll(plain, "\n\n");
  return trimBlanks(plain);
}

}  // namespace

// Markup is converted just for methods that announce structured challenges; for others a "<" is
// ordinary text. Texts above the length limit are returned with their markup rather than run
// through the patterns.
std::optional<std::string> TanChallenge::plainMessage() const {
  if (!message) return std::nullopt;
  std::string text = challengeInstruction(*message);
  if (!method.structuredChallenge || codePointCount(text) > kMaxStructuredLength) return text;
  return structuredToPlain(text);
}

// Without a new message the copy repeats the previous one, while the attempt number rises either
// way.
TanChallenge TanChallenge::nextAttempt(std::optional<std::string> nextMessage) const {
  TanChallenge copy = *this;
  ++copy.attempt;
  if (nextMessage) copy.message = std::move(nextMessage);
  return copy;
}

TanChallenge TanChallenge::suspendableCopy() const {
  TanChallenge copy = *this;
  copy.suspendable = true;
  return copy;
}

// A null signal leaves the copy with the gate it already had.
TanChallenge TanChallenge::withResolved(std::shared_ptr<Gate> signal) const {
  TanChallenge copy = *this;
  if (signal) copy.resolved = std::move(signal);
  return copy;
}

}  // namespace korvane::fints
