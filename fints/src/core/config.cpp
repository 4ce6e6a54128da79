/*
 * Turns login settings from the application into trimmed, checked values and rewrites http(s)
 * addresses into one canonical text. WebAddress::parse splits the text without judging the host;
 * webUrl then passes a host with a colon to ipv6 and another to domain, which hands over to ipv4
 * when the last label is numeric. requireSecureUrl adds the policy checks on top of that, and the
 * FinTsConfig constructor applies it before checking the remaining fields. A failed check throws a
 * FinTsArgumentError and ends the work, so the first bad field is the one reported.
 */
#include "fints/src/core/config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane::fints {

namespace {

// Because it does not return, callers can use a value right after the check, as ipv4 does with *n.
[[noreturn]] void invalidUrl(const char* message = "Not a valid URL") {
  throw FinTsArgumentError("url", message);
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and empty text gives one empty part. The
// result therefore has at least one element, which the callers' use of back() relies on.
std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(at, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Returns -1 for a non-digit. ipv4Number uses it for octal and decimal too and compares the result
// with its radix.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on bytes, so "%C3%BC" becomes the two UTF-8 bytes that domain later reads as one letter.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape cut off by the end of the text counts as a bad digit, so "%4" is refused instead
    // of read past the end.
    const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) invalidUrl();
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The Latin letters of U+00C0..U+017F folded to small letters; none else.
std::optional<char32_t> latinLetter(char32_t c) {
  // The gaps at 0xD7 and 0xF7 are the multiplication and division signs, which are not letters and
  // end in nullopt.
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 32;
  if ((c >= 0xDF && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF)) return c;
  // These exceptions must come before the parity rules below, which would turn 0x178 into 0x179
  // instead of 0xFF.
  switch (c) {
    case 0x130:
    case 0x132:
    case 0x133:
    case 0x13F:
    case 0x140:
    case 0x149:
    case 0x17F:
      return std::nullopt;
    case 0x131:
    case 0x138:
      return c;
    case 0x178:
      return 0xFF;
    default:
      break;
  }
  // In these two ranges the capitals are odd (0x141 becomes 0x142), in the rest of the block even
  // (0x100 becomes 0x101). Small letters come back as they are.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c >= 0x100 && c <= 0x17F) return c % 2 == 0 ? c + 1 : c;
  return std::nullopt;
}

// RFC 3492 with its standard parameters.
std::string punycode(const std::u32string& input) {
  constexpr std::uint32_t base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
  const auto digit = [](std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
  };
  // Sets the bias for the next number from the size of the last one; the first delta is damped
  // much more strongly, as it tends to be large.
  const auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - tMin) * tMax) / 2) {
      delta /= base - tMin;
      k += base;
    }
    return k + (base - tMin + 1) * delta / (delta + skew);
  };
  std::string out;
  for (char32_t c : input) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  // The delimiter is written only after basic characters, so a label without them starts directly
  // with its encoded digits.
  if (basic > 0) out += '-';
  std::uint32_t n = 0x80, delta = 0, bias = 72;
  while (handled < input.size()) {
    // Each round handles the smallest code point not yet written, in all its places. For a lone
    // U+00FC, delta is (0xFC - 0x80) * 1 = 124, which is written as the digits 19, 3 and 0: "tda".
    std::uint32_t m = UINT32_MAX;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      // Delta counts the insert positions passed over, so characters already written before this
      // place have to be counted as well.
      if (c < n) ++delta;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = base;; k += base) {
        const std::uint32_t t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
        if (q < t) break;
        out += digit(t + (q - t) % (base - t));
        q = (q - t) / (base - t);
      }
      out += digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

// An ASCII label passes unchanged, whether empty or already in "xn--" form. One that has that
// prefix and non-ASCII letters is refused, as encoding it would put a second prefix in front.
std::string asciiLabel(const std::u32string& label) {
  const bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
  std::string text;
  if (ascii) {
    for (char32_t c : label) text += static_cast<char>(c);
    return text;
  }
  if (label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-')
    invalidUrl();
  return "xn--" + punycode(label);
}

// A number in the forms of IPv4 parts: 0x hexadecimal, leading 0 octal,
// else decimal; held at 2^32 once it would exceed it.
std::optional<std::uint64_t> ipv4Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  // A bare "0" is too short for either prefix and stays decimal, while "0x" without digits gives
  // 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = hexValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    // The cap keeps long digit strings from overflowing 64 bits, and 2^32 is still too large for
    // the range checks in ipv4.
    value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(d), 4294967296ULL);
  }
  return value;
}

bool endsInNumber(std::string_view host) {
  auto labels = split(host, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  const std::string& last = labels.back();
  if (!last.empty() &&
      std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  return ipv4Number(last).has_value();
}

std::string ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) invalidUrl();
  std::vector<std::uint64_t> numbers;
  for (const auto& p : parts) {
    const auto n = ipv4Number(p);
    if (!n) invalidUrl();
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) invalidUrl();
  }
  // The last part fills the bytes the others leave. In "10.1" it may take up to 24 bits, and the
  // result is 10.0.0.1.
  if (numbers.back() >= (1ULL << (8 * (5 - numbers.size())))) invalidUrl();
  std::uint64_t value = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
  return std::to_string((value >> 24) & 0xFF) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

// Decodes before it checks, so an escaped delimiter such as "%2F" is refused like a plain one.
std::string domain(std::string_view host) {
  const std::string decoded = percentDecoded(host);
  std::u32string mapped;
  for (std::size_t i = 0; i < decoded.size();) {
    char32_t c = nextCodePoint(decoded, i);
    if (c <= 32 || c == 127 ||
        (c < 128 &&
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos))
      invalidUrl();
    if (c > 127) {
      const auto letter = latinLetter(c);
      if (!letter) invalidUrl("The host has characters this package cannot convert to punycode");
      c = *letter;
    } else if (c >= 'A' && c <= 'Z') {
      c = c - 'A' + 'a';
    }
    mapped += c;
  }
  std::string joined;
  std::u32string label;
  bool first = true;
  // Runs one step past the end so that the last label is flushed too. Empty labels keep their
  // dots.
  for (std::size_t i = 0; i <= mapped.size(); ++i) {
    if (i < mapped.size() && mapped[i] != '.') {
      label += mapped[i];
      continue;
    }
    if (!first) joined += '.';
    first = false;
    joined += asciiLabel(label);
    label.clear();
  }
  // Tested on the mapped text, so digits written as escapes count: "%31.1" becomes 1.0.0.1.
  return endsInNumber(joined) ? ipv4(joined) : joined;
}

std::string ipv6(std::string_view host) {
  in6_addr address{};
  if (inet_pton(AF_INET6, std::string(host).c_str(), &address) != 1) invalidUrl();
  std::uint16_t groups[8];
  for (int i = 0; i < 8; ++i)
    groups[i] =
        static_cast<std::uint16_t>((address.s6_addr[2 * i] << 8) | address.s6_addr[2 * i + 1]);
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of two equally long runs, so one address has one
    // spelling.
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  // A single zero group is written as 0; with -1 no index matches below.
  if (bestLength < 2) bestStart = -1;
  std::string out;
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      // The loop's own increment steps over the last group of the run.
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && !out.ends_with(':')) out += ':';
    std::snprintf(hex, sizeof hex, "%x", groups[i]);
    out += hex;
  }
  return out;
}

std::string trimmed(std::string_view text) { return trimBlanks(text); }

void requireNotEmpty(const std::string& value, const char* name) {
  if (value.empty()) throw FinTsArgumentError(name, "Must not be empty");
}

bool allDigits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Cuts the fragment first, then the query, then the authority, so a "?" after "#" stays in the
// fragment and a "/" in the query does not end the host.
WebAddress WebAddress::parse(std::string_view text) {
  WebAddress a;
  std::string_view rest = text;
  const std::size_t colon = rest.find(':');
  const std::size_t firstSpecial = rest.find_first_of("/?#");
  // A colon after "/", "?" or "#" starts no scheme. Without "//", "bank.example:443" is read as
  // scheme "bank.example" and path "443", and has no host.
  if (colon != std::string_view::npos &&
      (firstSpecial == std::string_view::npos || colon < firstSpecial)) {
    a.scheme = lowerText(std::string(rest.substr(0, colon)));
    rest.remove_prefix(colon + 1);
  }
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    a.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    a.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The last "@" divides, so an earlier one stays in the user info and cannot pass as the start
    // of the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      a.userInfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) invalidUrl();
      a.host = std::string(authority.substr(1, close - 1));
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') invalidUrl();
        portText = after.substr(1);
      }
    } else {
      const std::size_t c = authority.rfind(':');
      a.host = std::string(authority.substr(0, c));
      if (c != std::string_view::npos) portText = authority.substr(c + 1);
    }
    // "host:" with nothing after the colon leaves the port unset, and toString drops the colon.
    if (!portText.empty()) {
      // Six digits at most keep std::stoi within int; the limit of 65535 is checked in webUrl.
      if (!std::all_of(portText.begin(), portText.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; }) ||
          portText.size() > 6)
        invalidUrl();
      a.port = std::stoi(std::string(portText));
    }
    if (a.host->empty()) a.host.reset();
  }
  a.path = std::string(rest);
  return a;
}

std::string WebAddress::toString() const {
  std::string out = scheme.empty() ? "" : scheme + ":";
  if (host) {
    out += "//";
    if (userInfo) out += *userInfo + "@";
    out += host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string webUrl(std::string_view url) {
  WebAddress a = WebAddress::parse(url);
  // Returns the caller's text itself rather than a rebuilt one, so nothing in it changes.
  if ((a.scheme != "http" && a.scheme != "https") || !a.host) return std::string(url);
  if (a.port && *a.port > 65535) invalidUrl();
  a.host = a.host->find(':') != std::string::npos ? ipv6(*a.host) : domain(*a.host);
  if (a.path.empty()) a.path = "/";
  if (a.query) {
    std::string q;
    for (char c : *a.query) q += c == '\'' ? std::string("%27") : std::string(1, c);
    a.query = q;
  }
  return a.toString();
}

// The host is checked first because webUrl lets an address without one through. The other checks
// parse the normalised text, so they judge exactly what is returned.
std::string requireSecureUrl(std::string_view url) {
  if (!WebAddress::parse(url).host) throw FinTsArgumentError("url", "The URL has no host");
  const std::string normalized = webUrl(url);
  const WebAddress a = WebAddress::parse(normalized);
  if (a.userInfo) throw FinTsArgumentError("url", "The URL must not contain credentials");
  if (a.scheme != "https") throw FinTsArgumentError("url", "PIN/TAN requires an https URL");
  return normalized;
}

// Refuses outer blanks rather than trimming them, unlike the config fields. The result is the
// argument itself, so it lives no longer than the caller's string.
const std::string& requirePin(const std::string& pin) {
  const std::string t = trimmed(pin);
  if (t.empty()) throw FinTsArgumentError("pin", "The PIN is empty");
  if (t != pin) throw FinTsArgumentError("pin", "The PIN begins or ends with a blank");
  return pin;
}

void requirePinLength(std::string_view pin, std::optional<int> maximum,
                      std::optional<int> minimum) {
  if (maximum && *maximum < 1) maximum.reset();
  if (minimum && *minimum < 1) minimum.reset();
  // Counts code points, not bytes: a PIN with an umlaut is not longer for its UTF-8 form.
  std::size_t length = 0;
  for (std::size_t i = 0; i < pin.size();) {
    nextCodePoint(pin, i);
    ++length;
  }
  const bool tooShort = minimum && length < static_cast<std::size_t>(*minimum);
  const bool tooLong = maximum && length > static_cast<std::size_t>(*maximum);
  if (!tooShort && !tooLong) return;
  // Names both limits when both count, whichever was broken: "at least 5 and at most 20".
  std::string limits;
  if (minimum) limits = "at least " + std::to_string(*minimum);
  if (maximum)
    limits += (limits.empty() ? "" : " and ") + std::string("at most ") + std::to_string(*maximum);
  throw FinTsArgumentError("pin", "The bank takes PINs of " + limits + " characters");
}

FinTsConfig::FinTsConfig(const Args& args) {
  url_ = requireSecureUrl(trimmed(args.url));
  // Checked before the bank code, whose rule depends on it: 280 demands eight digits, another
  // country just a non-empty code.
  countryCode_ = trimmed(args.countryCode);
  if (!allDigits(countryCode_, 3))
    throw FinTsArgumentError("countryCode", "Must be three digits, 280 for Germany");
  bankCode_ = trimmed(args.bankCode);
  requireNotEmpty(bankCode_, "bankCode");
  if (countryCode_ == "280" && !allDigits(bankCode_, 8))
    throw FinTsArgumentError("bankCode", "A German bank code (BLZ) has eight digits");
  userId_ = trimmed(args.userId);
  requireNotEmpty(userId_, "userId");
  // A missing customer ID stays unset, but one given as blanks is an error.
  if (args.customerId) {
    customerId_ = trimmed(*args.customerId);
    requireNotEmpty(*customerId_, "customerId");
  }
  productId_ = trimmed(args.productId);
  requireNotEmpty(productId_, "productId");
  productVersion_ = trimmed(args.productVersion);
  requireNotEmpty(productVersion_, "productVersion");
}

}  // namespace korvane::fints
