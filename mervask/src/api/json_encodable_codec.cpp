/*
 * Converts values to plain JSON and back, writing kinds JSON lacks as one-member maps whose key is
 * the prefix plus an adapter name. Encoding first asks needsEncodingAt whether anything would
 * change, then builds a converted copy; decoding rewrites the value in place. Application maps
 * that resemble a tag are escaped, and readsAsTag refuses those that could not be read back. The
 * tests in encode and decodeAt must therefore change together, or stored values stop surviving the
 * round trip.
 */
#include "mervask/src/api/json_encodable_codec.h"

#include "mervask/src/api/exception.h"

namespace korvane::mervask {

namespace {

// Thrown inside the walk; replaced at the top by an error naming the input.
struct Unsupported {
  std::string type;
};

// Builds text for an error message, so it must not throw and hide the error being reported.
std::string safeText(const Json& v) {
  try {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return "?";
  }
}

// The level of a list or map one below `depth`; a format error beyond the bound.
std::size_t levelBelow(std::size_t depth, std::size_t bound) {
  // Counting starts at 0, so a bound of 3 admits three nested containers and the fourth throws.
  if (depth >= bound)
    throw FormatError("value nested deeper than " + std::to_string(bound) + " levels");
  return depth + 1;
}

}  // namespace

const MervaskTypeAdapter& mervaskTimestampAdapter() {
  static const MervaskTypeAdapter a{
      "Timestamp", [](const Json& v) { return Timestamp::isValue(v); },
      [](const Json& v) { return Json(Timestamp::fromValue(v).toIso8601String()); },
      [](const Json& v) { return Timestamp::parse(v.get<std::string>()).toValue(); }};
  return a;
}

const MervaskTypeAdapter& mervaskBlobAdapter() {
  static const MervaskTypeAdapter a{
      "Blob", [](const Json& v) { return Blob::isValue(v); },
      [](const Json& v) { return Json(Blob::fromValue(v).toBase64()); },
      [](const Json& v) { return Blob::fromBase64(v.get<std::string>()).toValue(); }};
  return a;
}

std::vector<MervaskTypeAdapter> mervaskDefaultTypeAdapters() {
  return {mervaskTimestampAdapter(), mervaskBlobAdapter()};
}

// Names stay unique: a later adapter takes the place of its namesake, keeping that position in the
// search order. readsAsTag and decodeAt rely on this when they stop at the first name that fits.
JsonEncodableCodec::JsonEncodableCodec(std::vector<MervaskTypeAdapter> adapters, std::string prefix)
    : prefix_(std::move(prefix)) {
  for (auto& a : adapters) {
    bool replaced = false;
    for (auto& have : adapters_) {
      if (have.name == a.name) {
        have = a;
        replaced = true;
      }
    }
    if (!replaced) adapters_.push_back(std::move(a));
  }
}

const MervaskTypeAdapter* JsonEncodableCodec::adapterFor(const Json& v) const {
  for (const auto& a : adapters_) {
    if (a.isType(v)) return &a;
  }
  return nullptr;
}

bool JsonEncodableCodec::supportsType(const Json& v) const { return adapterFor(v) != nullptr; }

// True for the bare prefix as well as for prefix plus any name, whether or not an adapter has that
// name.
bool JsonEncodableCodec::looksLikeCustomType(const Json& m) const {
  if (m.size() != 1) return false;
  const std::string& k = m.begin().key();
  return k.compare(0, prefix_.size(), prefix_) == 0;
}

// The key must already start with the prefix. The decoder is tried for real, because decodeAt
// treats a tag whose decoder throws as an ordinary map.
bool JsonEncodableCodec::readsAsTag(const std::string& key, const Json& encoded) const {
  if (key.size() == prefix_.size()) return true;
  const std::string name = key.substr(prefix_.size());
  for (const auto& a : adapters_) {
    if (a.name != name) continue;
    try {
      a.decoder(encoded);
      return true;
    } catch (...) {
      return false;
    }
  }
  return false;
}

// Stops at the first value that needs work, so deeper levels may go unchecked here; encode counts
// depth again for itself.
bool JsonEncodableCodec::needsEncodingAt(const Json& v, std::size_t depth) const {
  switch (v.type()) {
    case Json::value_t::object:
      depth = levelBelow(depth, maxValueDepth);
      if (looksLikeCustomType(v)) return true;
      for (const auto& [k, e] : v.items()) {
        if (needsEncodingAt(e, depth)) return true;
      }
      return false;
    case Json::value_t::array:
      depth = levelBelow(depth, maxValueDepth);
      for (const auto& e : v) {
        if (needsEncodingAt(e, depth)) return true;
      }
      return false;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return true;
    // Strings, numbers, booleans and null pass unchanged, so an adapter that accepts one of these
    // is never consulted when encoding.
    default:
      return false;
  }
}

Json JsonEncodableCodec::encode(const Json& v, std::size_t depth) const {
  switch (v.type()) {
    case Json::value_t::object: {
      depth = levelBelow(depth, maxValueDepth);
      if (looksLikeCustomType(v)) {
        const std::string& key = v.begin().key();
        const Json& member = v.begin().value();
        // The escape is taken off without decoding what is inside, so it suits only a member that
        // is already plain. With prefix "@", {"@x": 1} becomes {"@": {"@x": 1}} and reads back as
        // {"@x": 1}.
        if (!needsEncodingAt(member, depth)) return Json::object({{prefix_, v}});
        // Escaped, the member would be written without its tags and come back
        // changed. Written as it stands with the member encoded, the map reads
        // back, unless the key is the escape or names an adapter that takes
        // the encoded member for its own.
        Json encoded = encode(member, depth);
        // {"@": blob} ends here, for example: its key is the escape, so decoding would drop the
        // outer map.
        if (readsAsTag(key, encoded)) throw Unsupported{"Map"};
        return Json::object({{key, std::move(encoded)}});
      }
      Json out = Json::object();
      for (const auto& [k, e] : v.items()) out[k] = encode(e, depth);
      return out;
    }
    case Json::value_t::array: {
      depth = levelBelow(depth, maxValueDepth);
      Json out = Json::array();
      for (const auto& e : v) out.push_back(encode(e, depth));
      return out;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: {
      if (const auto* a = adapterFor(v)) return Json::object({{prefix_ + a->name, a->encoder(v)}});
      throw Unsupported{typeName(v)};
    }
    default:
      return v;
  }
}

// Depth errors pass through as FormatError; only Unsupported, which is not a standard exception,
// is turned into ArgumentError.
Json JsonEncodableCodec::toJsonEncodable(const Json& v) const {
  if (!needsEncoding(v)) return v;
  try {
    return encode(v, 0);
  } catch (const Unsupported& u) {
    throw ArgumentError(u.type + " in " + safeText(v) + ": not supported");
  }
}

void JsonEncodableCodec::decodeAt(Json& v, std::size_t depth) const {
  if (v.is_structured()) depth = levelBelow(depth, maxEncodedDepth);
  if (v.is_object()) {
    if (v.size() == 1) {
      auto it = v.begin();
      const std::string& k = it.key();
      if (k.compare(0, prefix_.size(), prefix_) == 0) {
        if (k.size() == prefix_.size()) {
          // Moved out first because the member lives inside v, which the next line overwrites.
          Json inner = std::move(it.value());
          v = std::move(inner);
          return;
        }
        const std::string name = k.substr(prefix_.size());
        for (const auto& a : adapters_) {
          if (a.name != name) continue;
          try {
            // The decoder returns a new value before v is assigned, so when it throws v is still
            // whole and the walk below treats it as a map.
            v = a.decoder(it.value());
            return;
          } catch (...) {
            break;  // not a valid tag: an ordinary map
          }
        }
      }
    }
    // Reached by ordinary maps and by tags no adapter accepted; their members may still hold tags.
    for (auto& [k, e] : v.items()) decodeAt(e, depth);
  } else if (v.is_array()) {
    for (auto& e : v) decodeAt(e, depth);
  }
}

Json JsonEncodableCodec::fromJsonEncodable(Json v) const {
  decodeInPlace(v);
  return v;
}

// Built on first use and shared for the rest of the program; its methods are const.
const JsonEncodableCodec& mervaskDefaultJsonEncodableCodec() {
  static const JsonEncodableCodec codec(mervaskDefaultTypeAdapters(), "@");
  return codec;
}

std::vector<MervaskTypeAdapter> jsonEncodableCodecAdapters(const JsonEncodableCodec* codec) {
  return codec ? codec->adapters() : std::vector<MervaskTypeAdapter>{};
}

}  // namespace korvane::mervask
