/*
 * Reads a bank's parameter segments into a Bpd3 and answers from it which versions, TAN methods
 * and limits apply. fromSegments keeps copies of the parameter segments, gives up without a HIBPA
 * and derives everything else from those copies, with parsePinTan and parseHitans reading the long
 * element lists. Later queries turn a transaction code into a segment name with parameterName and
 * look it up in versions_ or segments_. encodeSegments and decodeSegments carry segments to base64
 * text and back, and TanDemands checks the codes it is constructed with.
 */
#include "fints/src/v3/bpd.h"

#include <algorithm>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "fints/src/core/config.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

namespace {

using Texts = std::vector<std::optional<std::string>>;

// A segment without a readable version counts as version 0, so any positive version beats it in
// highest.
int versionOf(const Segment& s) { return static_cast<int>(s.integer(0, 2).value_or(0)); }

bool isParameterSegment(const Segment& s) {
  const std::string type = s.type();
  if (type == "HIBPA" || type == "HIKOM" || type == "HISHV" || type == "HIKPV") return true;
  // HIRMS also starts with HI and ends in S, so it must be ruled out before the general pattern
  // below.
  if (type == "HIRMS") return false;
  return type.size() > 4 && (type.starts_with("HI") || type.starts_with("DI")) &&
         type.ends_with('S');
}

const Segment* highest(const std::vector<Segment>& segments, std::string_view type) {
  const Segment* best = nullptr;
  for (const auto& s : segments) {
    // The strict comparison keeps the first of several segments with the same version.
    if (s.type() == type && (best == nullptr || versionOf(s) > versionOf(*best))) best = &s;
  }
  return best;
}

std::optional<std::string> at(const Texts& texts, std::size_t i) {
  return i < texts.size() ? texts[i] : std::nullopt;
}

std::optional<int> integerAt(const Texts& texts, std::size_t i) {
  const auto t = at(texts, i);
  if (!t) return std::nullopt;
  const auto n = tryParseInt(std::string_view(*t));
  // tryParseInt lets through values up to 2^53 - 1, so the range is checked before the cast to
  // int.
  if (!n || *n > INT32_MAX || *n < INT32_MIN) return std::nullopt;
  return static_cast<int>(*n);
}

bool isExactly(const std::optional<std::string>& text, std::string_view value) {
  return text && *text == value;
}

std::optional<int> limit(const Segment& hibpa, std::size_t group) {
  const auto n = hibpa.integer(group);
  // A limit above 9999 is treated as not stated.
  if (!n || *n > 9999 || *n < INT32_MIN) return std::nullopt;
  return static_cast<int>(*n);
}

PinTanParameters parsePinTan(const std::vector<Segment>& segments) {
  PinTanParameters p;
  const Segment* hipins = highest(segments, "HIPINS");
  if (hipins == nullptr) return p;
  const Texts texts = hipins->texts(4);
  p.minPinLength = integerAt(texts, 0);
  p.maxPinLength = integerAt(texts, 1);
  // Pairs of transaction and J/N start at element 5: with HKKAZ at 5 and J at 6, HKKAZ demands a
  // TAN. A last code without its partner is left out.
  for (std::size_t i = 5; i + 1 < texts.size(); i += 2) {
    // An empty code skips its whole pair, so the pairs behind it stay aligned.
    if (!texts[i]) continue;
    p.tanRequired[*texts[i]] = isExactly(texts[i + 1], "J");
  }
  return p;
}

std::vector<TanMethodRecord> parseHitans(const Segment& segment) {
  const int version = versionOf(segment);
  if (version != 6 && version != 7) return {};
  // The block size sets where the next method starts: at 3, 24, 45 for version 6 and at 3, 29, 55
  // for version 7. A wrong size would shift every method after the first.
  const std::size_t blockSize = version == 6 ? 21 : 26;
  const Texts texts = segment.texts(4);
  std::vector<TanMethodRecord> out;
  for (std::size_t start = 3; start < texts.size(); start += blockSize) {
    const auto e = [&](std::size_t i) {
      // The bound keeps a read inside its own block; otherwise element 21 of a version 6 method
      // would be the first element of the next one.
      return i < blockSize ? at(texts, start + i) : std::optional<std::string>();
    };
    if (!e(0)) continue;
    const auto number = [&](std::size_t i) {
      return i < blockSize ? integerAt(texts, start + i) : std::nullopt;
    };
    TanMethod m;
    m.securityFunction = *e(0);
    m.technicalId = e(2);
    m.dkMethod = e(3);
    m.dkVersion = e(4);
    m.name = e(5).value_or(m.securityFunction);
    m.maxTanLength = number(6);
    // Only version 7 can be decoupled, and the name is compared in lower case, so "Decoupled" and
    // "DecoupledPush" both match.
    const bool decoupled = version == 7 && e(3) && lowerText(*e(3)).starts_with("decoupled");
    // A stated format decides: everything but 2 is numeric. Without one, a method is numeric
    // unless it is decoupled.
    m.numericTan = e(7) ? *e(7) != "2" : !decoupled;
    m.returnValueText = e(8);
    m.maxReturnValueLength = number(9);
    m.structuredChallenge = isExactly(e(16), "J");
    m.mediumRequirement = isExactly(e(18), "1")   ? TanMediumRequirement::optional
                          : isExactly(e(18), "2") ? TanMediumRequirement::required
                                                  : TanMediumRequirement::notAllowed;
    m.activeMediaCount = number(20);
    if (version == 7) {
      m.maxStatusRequests = number(21);
      if (const auto s = number(22)) m.firstStatusDelay = std::chrono::seconds(*s);
      if (const auto s = number(23)) m.nextStatusDelay = std::chrono::seconds(*s);
      // For both flags only an explicit N says no; an empty element counts as yes.
      m.manualConfirmation = !isExactly(e(24), "N");
      m.automatedStatusRequests = !isExactly(e(25), "N");
    }
    // The method is returned even if not runnable, so that fromSegments can list its code as
    // unsupported.
    const bool runnable = !isExactly(e(1), "1") && !isExactly(e(13), "2");
    out.push_back(TanMethodRecord{std::move(m), runnable, version});
  }
  return out;
}

}  // namespace

bool PinTanParameters::allowsWithPinTan(const std::string& code) const {
  // An empty map means the bank listed nothing, which permits everything; a listed code is allowed
  // whether its flag is J or N.
  return tanRequired.empty() || tanRequired.count(code) > 0;
}

bool PinTanParameters::requiresTan(const std::string& code) const {
  const auto it = tanRequired.find(code);
  return it != tanRequired.end() && it->second;
}

std::optional<std::string> highestCamt052(const std::vector<std::string>& names) {
  static const Regex version("camt\\.052\\.\\d+\\.(\\d+)");
  std::optional<std::string> best;
  std::int64_t bestVersion = -1;
  for (const auto& name : names) {
    if (name.find("camt.052") == std::string::npos) continue;
    std::int64_t v = 0;
    if (const auto m = version.search(name); m && m->groups[1]) {
      // "camt.052.001.08" gives 8. A name without a readable version gets 0, which still beats the
      // initial -1, so it is chosen if nothing better comes.
      v = tryParseInt(*m->groups[1]).value_or(0);
    }
    if (v > bestVersion) {
      best = name;
      bestVersion = v;
    }
  }
  return best;
}

std::optional<Bpd3> Bpd3::fromSegments(const std::vector<Segment>& all) {
  Bpd3 bpd;
  for (const auto& s : all) {
    if (isParameterSegment(s)) bpd.segments_.push_back(s);
  }
  // The iterator below points into this vector, so segments_ must not change from here on.
  const auto& segments = bpd.segments_;
  const auto hibpa = std::find_if(segments.begin(), segments.end(),
                                  [](const Segment& s) { return s.type() == "HIBPA"; });
  if (hibpa == segments.end()) return std::nullopt;

  bpd.bankInfo_.bpdVersion = static_cast<int>(hibpa->integer(1).value_or(0));
  for (const auto& t : hibpa->texts(5)) {
    if (t) bpd.bankInfo_.languages.push_back(*t);
  }
  bpd.bankInfo_.maxMessageSize = limit(*hibpa, 7);
  bpd.bankInfo_.maxTimeout = limit(*hibpa, 9);

  for (const auto& s : segments) {
    if (s.type() != "HITANS") continue;
    for (auto& record : parseHitans(s)) {
      // Copied, because record is moved from below while the code may still be needed.
      const std::string code = record.method.securityFunction;
      // A vector searched by code keeps the order in which the bank first names its methods. A
      // later record of a higher version takes over the old place: one code in HITANS 6 and then 7
      // ends with the version 7 record.
      auto it = std::find_if(bpd.methodsByCode_.begin(), bpd.methodsByCode_.end(),
                             [&code](const auto& entry) { return entry.first == code; });
      if (it == bpd.methodsByCode_.end()) {
        bpd.methodsByCode_.emplace_back(code, std::move(record));
      } else if (record.version > it->second.version) {
        it->second = std::move(record);
      }
    }
    // Other versions yield no records, so their texts only enter the listed set, where
    // listsTanMethod finds them.
    if (versionOf(s) != 6 && versionOf(s) != 7) {
      for (const auto& t : s.texts(4)) {
        if (t) bpd.listedTanMethods_.insert(*t);
      }
    }
  }
  for (const auto& [code, record] : bpd.methodsByCode_) {
    bpd.listedTanMethods_.insert(code);
    if (record.runnable) {
      bpd.tanMethods_.push_back(record.method);
    } else {
      bpd.unsupported_.push_back(code);
    }
  }
  bpd.pinTanParameters_ = parsePinTan(segments);
  bpd.statesPinLength_ = highest(segments, "HIPINS") != nullptr;

  std::vector<std::string> camtNames;
  for (const auto& s : segments) {
    if (s.type() != "HICAZS") continue;
    for (const auto& t : s.texts(4)) {
      if (t) camtNames.push_back(*t);
    }
  }
  bpd.camt052Format_ = highestCamt052(camtNames);

  for (const auto& s : segments) {
    bpd.versions_[s.type()].insert(versionOf(s));
    // Only type, version and the data after the header go in, so sameAs ignores segment numbers
    // but not the order of the segments.
    bpd.content_ +=
        s.type() + ":" + std::to_string(versionOf(s)) + decodeLatin1(s.encodeAfterHeader());
  }
  if (const Segment* hispas = highest(segments, "HISPAS")) {
    // Only an explicit N forbids it; without a HISPAS the default of true remains.
    bpd.nationalAccountAllowed_ = !isExactly(hispas->text(4, 1), "N");
  }
  // Only languages 1 to 3 are taken. HIKOM's choice comes first, then the first fitting language
  // of HIBPA; if neither fits, dialogLanguage_ stays 0.
  const auto isLanguage = [](std::optional<std::int64_t> n) { return n && *n >= 1 && *n <= 3; };
  const auto hikom = std::find_if(segments.begin(), segments.end(),
                                  [](const Segment& s) { return s.type() == "HIKOM"; });
  if (hikom != segments.end() && isLanguage(hikom->integer(2))) {
    bpd.dialogLanguage_ = static_cast<int>(*hikom->integer(2));
  } else {
    for (const auto& l : bpd.bankInfo_.languages) {
      if (isLanguage(tryParseInt(std::string_view(l)))) {
        bpd.dialogLanguage_ = static_cast<int>(*tryParseInt(std::string_view(l)));
        break;
      }
    }
  }
  return bpd;
}

std::optional<int> Bpd3::bestVersion(const std::string& code,
                                     const std::set<int>& supported) const {
  const auto it = versions_.find(parameterName(code));
  if (it == versions_.end()) return std::nullopt;
  // The set is sorted upwards, so walking it backwards meets the highest version first: with 5, 6,
  // 7 from the bank and 5, 6 supported the result is 6.
  for (auto v = it->second.rbegin(); v != it->second.rend(); ++v) {
    if (supported.count(*v) > 0) return *v;
  }
  return std::nullopt;
}

std::optional<int> Bpd3::tanVersion(const TanMethod& method) const {
  for (const auto& [code, record] : methodsByCode_) {
    if (code == method.securityFunction) return record.version;
  }
  return std::nullopt;
}

// The pointer leads into segments_ and is valid only as long as this object's segments are.
const Segment* Bpd3::parametersOf(const std::string& code, int version) const {
  const std::string name = parameterName(code);
  for (const auto& s : segments_) {
    if (s.type() == name && versionOf(s) == version) return &s;
  }
  return nullptr;
}

std::optional<int> Bpd3::storageDays(const std::string& code, int version) const {
  const Segment* s = parametersOf(code, version);
  if (s == nullptr) return std::nullopt;
  // HIKAZS up to version 5 holds the days one group earlier than the other segments read here.
  const std::size_t group = s->type() == "HIKAZS" && versionOf(*s) <= 5 ? 3 : 4;
  const auto days = s->integer(group);
  if (!days || *days < 1 || *days > INT32_MAX) return std::nullopt;
  return static_cast<int>(*days);
}

bool Bpd3::takesPeriod(const std::string& code, int version) const {
  const Segment* s = parametersOf(code, version);
  // A period counts as accepted unless the matching segment says N, so a missing segment also
  // gives true.
  return s == nullptr || !isExactly(s->text(4, 2), "N");
}

bool Bpd3::listsTanMethod(const std::string& code) const {
  // 999 is accepted even if the bank does not list it.
  return code == "999" || listedTanMethods_.count(code) > 0;
}

std::string parameterName(const std::string& code) {
  const std::string rest = code.size() > 2 ? code.substr(2) : std::string();
  return (code.starts_with("DK") ? "DI" : "HI") + rest + "S";
}

bool isTransactionCode(std::string_view text) {
  return text.size() >= 4 && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string encodeSegments(const std::vector<Segment>& segments) {
  std::string raw;
  for (const auto& s : segments) raw += s.raw();
  return base64Encode(raw);
}

std::vector<Segment> decodeSegments(std::string_view text) {
  const Bytes bytes = base64Decode(text);
  return parseSegments(std::string(bytes.begin(), bytes.end()));
}

TanDemands::TanDemands(std::set<std::string> tanRequiredFor)
    : tanRequiredFor_(std::move(tanRequiredFor)) {
  // The loop reads the member, since the parameter has been moved from.
  for (const auto& code : tanRequiredFor_) {
    if (!isTransactionCode(code))
      throw FinTsArgumentError("tanRequiredFor",
                               "Must hold names of business transactions only, such as HKKAZ");
  }
}

}  // namespace korvane::fints
