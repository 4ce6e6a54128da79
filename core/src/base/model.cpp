#include "core/src/base/model.h"

#include <openssl/rand.h>
#include <sys/time.h>

#include <mutex>

namespace korvane {
namespace {

constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Secure random base-36 digits, buffered so one identifier costs no syscall.
class RandomDigits {
 public:
  char next() {
    for (;;) {
      if (pos_ == buf_.size()) refill();
      unsigned char b = buf_[pos_++];
      // 252 = 7 * 36: rejecting the rest keeps every digit equally likely.
      if (b < 252) return kDigits36[b % 36];
    }
  }

 private:
  void refill() {
    if (RAND_bytes(buf_.data(), static_cast<int>(buf_.size())) != 1) {
      throw StateError("Kein sicherer Zufall verfügbar");
    }
    pos_ = 0;
  }
  std::array<unsigned char, 256> buf_{};
  std::size_t pos_ = 256;
};

RandomDigits& _rnd() {
  static RandomDigits rnd;
  return rnd;
}

std::mutex& rndMutex() {
  static std::mutex m;
  return m;
}

const Json& nullJson() {
  static const Json n;
  return n;
}

}  // namespace

std::string newId() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  auto micros = static_cast<unsigned long long>(tv.tv_sec) * 1'000'000ULL +
                static_cast<unsigned long long>(tv.tv_usec);
  std::string id(19, '0');
  for (int i = 10; i >= 0 && micros > 0; --i) {
    id[static_cast<std::size_t>(i)] = kDigits36[micros % 36];
    micros /= 36;
  }
  std::lock_guard lock(rndMutex());
  for (std::size_t i = 11; i < 19; ++i) id[i] = _rnd().next();
  return id;
}

bool isTakenOver(std::string_view id) {
  std::size_t i = 0;
  while (i < id.size() && id[i] >= 'a' && id[i] <= 'z') ++i;
  return i > 0 && id.substr(i, 5) == "-inv-";
}

Json _iso(const std::optional<LocalDateTime>& v) { return v ? Json(v->toIso()) : Json(nullptr); }

std::optional<LocalDateTime> _date(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw TypeError("Datum ist kein Text: " + v.dump());
  return LocalDateTime::parse(v.get_ref<const std::string&>());
}

std::optional<Decimal> _dec(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return Decimal::parse(v.get_ref<const std::string&>());
  if (v.is_number()) return Decimal::parse(v.dump());
  throw FormatError(v.dump() + " is not a valid format");
}

Decimal _decZ(const Json& v) {
  auto d = _dec(v);
  return d ? *d : Decimal();
}

const Json& field(const Json& map, std::string_view key) {
  if (!map.is_object()) throw TypeError("Datensatz ist keine Map");
  auto it = map.find(key);
  return it == map.end() ? nullJson() : *it;
}

const Json& requireField(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_null()) throw TypeError("Pflichtfeld \"" + std::string(key) + "\" fehlt");
  return v;
}

std::string readText(const Json& map, std::string_view key, std::string_view def) {
  const Json& v = field(map, key);
  if (v.is_null()) return std::string(def);
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return v.get<std::string>();
}

std::optional<std::string> readOptText(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return v.get<std::string>();
}

std::optional<std::int64_t> readOptInt(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number_integer())
    throw TypeError("Feld \"" + std::string(key) + "\" ist keine ganze Zahl");
  return v.get<std::int64_t>();
}

std::int64_t readInt(const Json& map, std::string_view key, std::int64_t def) {
  auto v = readOptInt(map, key);
  return v ? *v : def;
}

bool readBool(const Json& map, std::string_view key, bool def) {
  const Json& v = field(map, key);
  if (v.is_null()) return def;
  if (!v.is_boolean()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Wahrheitswert");
  return v.get<bool>();
}

std::vector<std::string> readTexts(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw TypeError("Feld \"" + std::string(key) + "\" ist keine Liste");
  for (const Json& e : v) {
    if (!e.is_string()) throw TypeError("Element von \"" + std::string(key) + "\" ist kein Text");
    out.push_back(e.get<std::string>());
  }
  return out;
}

void throwUnknownEnumName(std::string_view name) {
  throw ArgumentError("No enum value with that name: \"" + std::string(name) + "\"");
}

}  // namespace korvane
