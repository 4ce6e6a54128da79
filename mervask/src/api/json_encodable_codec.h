#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// A named two-way conversion of one value kind into plain JSON.
struct MervaskTypeAdapter {
  std::string name;
  std::function<bool(const Json&)> isType;
  std::function<Json(const Json&)> encoder;
  std::function<Json(const Json&)> decoder;

  std::string debugText() const { return "TypeAdapter(" + name + ")"; }
};

const MervaskTypeAdapter& mervaskTimestampAdapter();
const MervaskTypeAdapter& mervaskBlobAdapter();
std::vector<MervaskTypeAdapter> mervaskDefaultTypeAdapters();

// Tags the value kinds JSON lacks as one-member maps {prefix + name: encoded},
// and escapes application maps that look like such a tag as {prefix: map}.
class JsonEncodableCodec {
 public:
  explicit JsonEncodableCodec(std::vector<MervaskTypeAdapter> adapters, std::string prefix = "@");

  const std::string& prefix() const { return prefix_; }
  // In list order, a later adapter of the same name replacing an earlier one.
  const std::vector<MervaskTypeAdapter>& adapters() const { return adapters_; }
  bool supportsType(const Json& value) const;

  // True when toJsonEncodable would change something; plain records skip the copy.
  // Both walk at most maxValueDepth levels, decoding maxEncodedDepth; deeper
  // values fail with a format error.
  bool needsEncoding(const Json& value) const { return needsEncodingAt(value, 0); }
  Json toJsonEncodable(const Json& value) const;
  Json fromJsonEncodable(Json value) const;
  // The same, changing the value where it lies (used for every line read).
  void decodeInPlace(Json& value) const { decodeAt(value, 0); }

 private:
  bool looksLikeCustomType(const Json& map) const;
  // True when {key: encoded} would be decoded as an escape or a tag.
  bool readsAsTag(const std::string& key, const Json& encoded) const;
  bool needsEncodingAt(const Json& value, std::size_t depth) const;
  Json encode(const Json& value, std::size_t depth) const;
  void decodeAt(Json& value, std::size_t depth) const;
  const MervaskTypeAdapter* adapterFor(const Json& value) const;

  std::vector<MervaskTypeAdapter> adapters_;
  std::string prefix_;
};

const JsonEncodableCodec& mervaskDefaultJsonEncodableCodec();
std::vector<MervaskTypeAdapter> jsonEncodableCodecAdapters(const JsonEncodableCodec* codec);

}  // namespace korvane::mervask
