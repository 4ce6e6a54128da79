#pragma once

// The bank parameter data: what a bank says about itself (limits, PIN/TAN
// rules, TAN methods, segment versions per business transaction), read from
// the parameter segments, which are kept as received for the saved state.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fints/src/core/accounts.h"
#include "fints/src/core/syntax.h"
#include "fints/src/tan/tan_types.h"

namespace korvane::fints {

struct PinTanParameters {
  std::map<std::string, bool> tanRequired{};  // business transaction → TAN demanded
  std::optional<int> maxPinLength{};
  std::optional<int> minPinLength{};

  // Everything when the bank lists nothing, else what it lists.
  bool allowsWithPinTan(const std::string& code) const;
  bool requiresTan(const std::string& code) const;
};

struct TanMethodRecord {
  TanMethod method;
  bool runnable = true;
  int version = 0;  // of the HITANS that listed it
};

class Bpd3 {
 public:
  // None when the segments hold no HIBPA.
  static std::optional<Bpd3> fromSegments(const std::vector<Segment>& segments);

  const std::vector<Segment>& segments() const { return segments_; }
  const BankInfo& bankInfo() const { return bankInfo_; }
  const std::vector<std::pair<std::string, TanMethodRecord>>& methodsByCode() const {
    return methodsByCode_;
  }
  const PinTanParameters& pinTanParameters() const { return pinTanParameters_; }
  const std::optional<std::string>& camt052Format() const { return camt052Format_; }
  const std::map<std::string, std::set<int>>& versions() const { return versions_; }
  const std::vector<TanMethod>& tanMethods() const { return tanMethods_; }
  const std::vector<std::string>& unsupportedTanMethods() const { return unsupported_; }
  bool nationalAccountAllowed() const { return nationalAccountAllowed_; }
  int dialogLanguage() const { return dialogLanguage_; }

  std::optional<int> bestVersion(const std::string& code, const std::set<int>& supported) const;
  std::optional<int> tanVersion(const TanMethod& method) const;
  std::optional<int> storageDays(const std::string& code, int version) const;
  bool takesPeriod(const std::string& code, int version) const;
  bool allowsWithPinTan(const std::string& code) const {
    return pinTanParameters_.allowsWithPinTan(code);
  }
  bool statesPinLength() const { return statesPinLength_; }
  bool listsTanMethod(const std::string& code) const;
  // The same parameter set, whatever the segment numbers.
  bool sameAs(const Bpd3& other) const { return content_ == other.content_; }

 private:
  Bpd3() = default;
  const Segment* parametersOf(const std::string& code, int version) const;

  std::vector<Segment> segments_;
  BankInfo bankInfo_;
  std::vector<std::pair<std::string, TanMethodRecord>> methodsByCode_;
  PinTanParameters pinTanParameters_;
  std::optional<std::string> camt052Format_;
  std::map<std::string, std::set<int>> versions_;
  std::vector<TanMethod> tanMethods_;
  std::vector<std::string> unsupported_;
  std::set<std::string> listedTanMethods_;
  bool nationalAccountAllowed_ = true;
  bool statesPinLength_ = false;
  std::string content_;
  int dialogLanguage_ = 0;
};

// HKKAZ → HIKAZS, DKKKU → DIKKUS.
std::string parameterName(const std::string& code);
// Four to six capital letters, such as HKKAZ.
bool isTransactionCode(std::string_view text);
// Among the camt.052 names the one of the highest version, first on a tie.
std::optional<std::string> highestCamt052(const std::vector<std::string>& names);

// The stored form of parameter segments: their raw bytes in base64.
std::string encodeSegments(const std::vector<Segment>& segments);
// A FormatError for bad base64 or broken syntax.
std::vector<Segment> decodeSegments(std::string_view text);

// The business transactions for which the bank demanded a TAN unasked.
class TanDemands {
 public:
  // An ArgumentError naming `tanRequiredFor` for a code that is none.
  explicit TanDemands(std::set<std::string> tanRequiredFor = {});
  const std::set<std::string>& tanRequiredFor() const { return tanRequiredFor_; }
  const std::set<std::string>& demanded() const { return demanded_; }
  void remember(const std::string& code) { demanded_.insert(code); }
  bool covers(const std::string& code) const {
    return tanRequiredFor_.count(code) > 0 || demanded_.count(code) > 0;
  }
  void restore(const std::vector<std::string>& codes) { demanded_ = {codes.begin(), codes.end()}; }

 private:
  std::set<std::string> tanRequiredFor_;
  std::set<std::string> demanded_;
};

}  // namespace korvane::fints
