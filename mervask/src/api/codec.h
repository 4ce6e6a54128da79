#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mervask/src/api/json_encodable_codec.h"

namespace korvane::mervask {

// Turns a JSON-encodable value into one line (no line feed, no carriage
// return) and back. A line it cannot read must fail with a runtime_error
// (a format error): the reader then judges the line as damaged. A
// logic_error is a programming fault and aborts the open.
class ContentCodec {
 public:
  virtual ~ContentCodec() = default;
  virtual std::string encode(const Json& value) const = 0;
  virtual Json decode(std::string_view line) const = 0;
};

// Plain compact JSON, the line form without codec.
class JsonContentCodec : public ContentCodec {
 public:
  std::string encode(const Json& value) const override;
  Json decode(std::string_view line) const override;
};

struct MervaskCodec {
  std::string signature;
  std::shared_ptr<const ContentCodec> codec;
  // None: mervaskDefaultJsonEncodableCodec.
  std::shared_ptr<const JsonEncodableCodec> jsonEncodableCodec;

  const JsonEncodableCodec& valueCodec() const {
    return jsonEncodableCodec ? *jsonEncodableCodec : mervaskDefaultJsonEncodableCodec();
  }
  std::string debugText() const { return "MervaskCodec(" + signature + ")"; }
};

// True for failures that report bad input rather than a programming fault.
bool isRecoverableDecodeFailure(const std::exception& e);

std::optional<Json> getRawSignatureMap(const MervaskCodec* codec);
std::optional<std::string> getCodecEncodedSignature(const MervaskCodec* codec);
std::optional<Json> getCodecDecodedSignature(const MervaskCodec* codec,
                                             const std::optional<std::string>& stored);
// DatabaseException code 2 "Invalid codec signature" when they do not belong together.
void checkCodecEncodedSignature(const MervaskCodec* codec,
                                const std::optional<std::string>& stored);

}  // namespace korvane::mervask
