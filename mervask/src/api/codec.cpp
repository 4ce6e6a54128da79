/*
 * Provides the plain JSON line codec and the check that a stored signature belongs to the codec in
 * use. The signature is a one-entry map encoded by that same codec, so a wrong codec shows either
 * as a failed decode or as a different value, and both end in the same DatabaseException.
 */
#include "mervask/src/api/codec.h"

#include "mervask/src/api/exception.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask {

std::string JsonContentCodec::encode(const Json& value) const { return jsonText(value); }

Json JsonContentCodec::decode(std::string_view line) const { return parseJsonText(line); }

bool isRecoverableDecodeFailure(const std::exception& e) {
  // Json::exception derives from std::exception and not from runtime_error, so it needs its own
  // test.
  return dynamic_cast<const std::runtime_error*>(&e) != nullptr ||
         dynamic_cast<const Json::exception*>(&e) != nullptr;
}

std::optional<Json> getRawSignatureMap(const MervaskCodec* codec) {
  if (!codec) return std::nullopt;
  return Json::object({{"signature", codec->signature}});
}

std::optional<std::string> getCodecEncodedSignature(const MervaskCodec* codec) {
  if (!codec) return std::nullopt;
  return codec->codec->encode(*getRawSignatureMap(codec));
}

// Empty when codec or stored text is absent; text that decodes to something other than a map
// throws.
std::optional<Json> getCodecDecodedSignature(const MervaskCodec* codec,
                                             const std::optional<std::string>& stored) {
  if (!codec || !stored) return std::nullopt;
  Json v = codec->codec->decode(*stored);
  if (!v.is_object()) throw FormatError("signature is not a map");
  return v;
}

void checkCodecEncodedSignature(const MervaskCodec* codec,
                                const std::optional<std::string>& stored) {
  if (!codec && !stored) return;
  const auto raw = getRawSignatureMap(codec);
  std::optional<Json> decoded;
  try {
    decoded = getCodecDecodedSignature(codec, stored);
  } catch (...) {
    decoded.reset();  // a signature that does not decode counts as missing
  }
  bool ok;
  if (!raw) {
    ok = !stored;
  } else {
    // The raw map has exactly one entry, so equal sizes make begin() valid on both sides and
    // comparing that entry compares everything.
    ok = decoded && decoded->size() == raw->size() &&
         decoded->begin().key() == raw->begin().key() &&
         decoded->begin().value() == raw->begin().value();
  }
  if (!ok) throw DatabaseException(DatabaseException::errInvalidCodec, "Invalid codec signature");
}

}  // namespace korvane::mervask
