#include "data/src/db_codec.h"

#include "core/src/base/errors.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/db_encryption.h"

namespace korvane {

namespace {

// Each JSON line encrypted with the database key; only the one-member
// signature map is marked with the key's identifier. Failures are format
// errors, so the engine tries a plain line as plain JSON.
class LineCodec : public mervask::ContentCodec {
 public:
  explicit LineCodec(Bytes key) : key_(std::move(key)) {}
  std::string encode(const Json& value) const override;
  Json decode(std::string_view line) const override;

 private:
  Bytes key_;
};

std::string LineCodec::encode(const Json& value) const {
  std::string line = encryptDbLine(key_, value.dump());
  if (value.is_object() && value.size() == 1 && value.contains("signature"))
    return withDbKeyId(key_, line);
  return line;
}

Json LineCodec::decode(std::string_view line) const {
  std::string text;
  try {
    text = decryptDbLine(key_, line);
  } catch (const FormatError&) {
    throw;
  } catch (const std::exception& e) {
    throw FormatError(std::string("Datensatz nicht lesbar: ") + e.what());
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw FormatError(e.what());
  }
}

}  // namespace

std::shared_ptr<const mervask::MervaskCodec> dbCodec(const Bytes& key) {
  auto codec = std::make_shared<mervask::MervaskCodec>();
  codec->signature = kDbCodecSignature;
  codec->codec = std::make_shared<LineCodec>(key);
  return codec;
}

std::optional<std::string> dbFileKeyId(const std::string& path) {
  auto head = _head(path);
  if (!head || !head->contains("codec") || !(*head)["codec"].is_string()) return std::nullopt;
  return dbKeyIdOfLine((*head)["codec"].get<std::string>());
}

}  // namespace korvane
