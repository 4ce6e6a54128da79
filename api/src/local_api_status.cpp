// Status and company routes.

#include <charconv>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// The mail domain of the DATEV document upload; both upload addresses end with it.
constexpr std::string_view kDatevUploadDomain = "uploadmail.datev.de";

ApiReply getStatus(LocalApi& api, const ApiCall&) {
  Store& s = api.store();
  return {.value = Json{{"app", "Korvane"},
                        {"firma", s.company().name},
                        {"rolle", label(s.role())},
                        {"abschliessenErlaubt", s.ui.apiAllowFinalize},
                        {"belege", s.docs.size()},
                        {"kontakte", s.contacts.size()},
                        {"artikel", s.articles.size()}}};
}

// Settings keep "not set" as an empty text; the reply shows that as null.
Json optionalText(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The addresses and the start date appear under the same keys that putFirm accepts. The next
// document numbers can be set there but are not part of this reply.
ApiReply getFirm(LocalApi& api, const ApiCall&) {
  const CompanySettings& c = api.store().company();
  Json datevFrom = c.datevUploadFrom ? Json(_ymd(*c.datevUploadFrom)) : Json(nullptr);
  return {.value = Json{{"name", optionalText(c.name)},
                        {"email", optionalText(c.email)},
                        {"lohnbueroEmail", optionalText(c.payrollEmail)},
                        {"datevBerater", optionalText(c.datevConsultant)},
                        {"datevMandant", optionalText(c.datevClient)},
                        {"datevUploadAusgang", optionalText(c.datevUploadOutgoing)},
                        {"datevUploadEingang", optionalText(c.datevUploadIncoming)},
                        {"datevUploadAb", datevFrom}}};
}

bool oneAddress(const std::string& text) {
  static const Regex kAddress(R"(^[^@\s;,]+@[^@\s;,]+\.[^@\s;,]+$)");
  return kAddress.search(text).has_value();
}

std::optional<std::int64_t> integerText(std::string_view text) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be used up, so "12a" gives none, as does a number too large for 64 bits.
  // std::from_chars takes no leading plus either, so "+5" is refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// Works in two phases: first every value is checked and collected in locals, then all of them are
// written and saved together. An error in the first phase therefore leaves the settings as they
// were, and a new key needs its check above the first write.
ApiReply putFirm(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::settingsWrite)) return ApiReply::error(403, kNoSettingsRight);
  const Json& body = _map(call.body);
  static const char* kKeys[] = {"lohnbueroEmail", "datevUploadAusgang", "datevUploadEingang",
                                "datevUploadAb", "naechsteNummern"};
  // One known key is enough to go on; other keys beside it are ignored without an error.
  if (std::none_of(std::begin(kKeys), std::end(kKeys),
                   [&](const char* k) { return body.contains(k); }))
    return ApiReply::error(400,
                           "Erlaubt sind lohnbueroEmail, datevUploadAusgang, datevUploadEingang, "
                           "datevUploadAb, naechsteNummern.");
  const CompanySettings& firm = s.company();

  std::vector<std::pair<std::string, std::int64_t>> numbers;
  if (const Json& next = _get(body, "naechsteNummern"); !next.is_null()) {
    if (!next.is_object()) throw FormatError("naechsteNummern: {typ: Nummer}");
    for (const auto& [key, value] : next.items()) {
      auto type = _type(key);
      if (!type) throw FormatError("Belegart unbekannt: " + key);
      // Going through _text lets both 1050 and "1050" pass, while 1050.5 fails in integerText.
      auto number = integerText(trimmedView(_text(value)));
      if (!number) throw FormatError("Nummer ungültig: " + _text(value));
      const std::string seq(sequenceKey(*type));
      auto stored = firm.nextNumbers.find(seq);
      // A sequence without a stored number counts as standing at 1000, so 999 is answered with 409
      // and 1000 is accepted. Numbers may stay or rise but not fall, since a lower one could give
      // out a document number twice.
      const std::int64_t current = stored == firm.nextNumbers.end() ? 1000 : stored->second;
      if (*number < current)
        return ApiReply::error(409, "Nummernkreis " + seq + " steht schon bei " +
                                        std::to_string(current) + ", nur vorwärts möglich.");
      numbers.emplace_back(seq, *number);
    }
  }

  std::vector<std::pair<std::string, std::string>> addresses;
  for (const char* key : {"lohnbueroEmail", "datevUploadAusgang", "datevUploadEingang"}) {
    if (!body.contains(key)) continue;
    std::string text(trimmedView(_textOr(body, key, "")));
    // Null and an empty text both arrive here as "", which skips the checks and clears the
    // address. A key that is absent was skipped above and keeps its stored value.
    if (!text.empty() && !oneAddress(text))
      return ApiReply::error(400, std::string("Keine gültige E-Mail-Adresse: ") + key);
    // The @ belongs to the compared ending, so a subdomain of the upload domain does not pass. The
    // payroll office address may have any domain.
    if (!text.empty() && std::string_view(key) != "lohnbueroEmail" &&
        !lowerText(text).ends_with("@" + std::string(kDatevUploadDomain)))
      return ApiReply::error(
          400, std::string(key) + " muss auf @" + std::string(kDatevUploadDomain) + " enden.");
    addresses.emplace_back(key, text);
  }

  std::optional<LocalDateTime> from;
  // Presence is kept apart from the value, because an absent key leaves the start date alone while
  // null removes it. It also guards the reads below: operator[] on a const Json needs the key to
  // exist.
  const bool hasFrom = body.contains("datevUploadAb");
  if (hasFrom && !body["datevUploadAb"].is_null()) {
    try {
      from = LocalDateTime(Date::parse(trimmedView(_text(body["datevUploadAb"]))));
    } catch (const std::exception&) {
      throw FormatError("datevUploadAb ungültig (JJJJ-MM-TT)");
    }
  }

  // Everything passed: change the firm settings; saveCompany puts them back on refusal.
  CompanySettings& c = s.company();
  Json answer = Json::object();
  for (const auto& [key, text] : addresses) {
    if (key == "lohnbueroEmail") c.payrollEmail = text;
    if (key == "datevUploadAusgang") c.datevUploadOutgoing = text;
    if (key == "datevUploadEingang") c.datevUploadIncoming = text;
  }
  if (hasFrom) c.datevUploadFrom = from;
  Json next = Json::object();
  for (const auto& [seq, number] : numbers) {
    c.nextNumbers[seq] = number;
    next[seq] = number;
  }
  s.saveCompany();
  // The answer repeats just the keys that were sent, with the trimmed texts as they were stored.
  for (const auto& [key, text] : addresses) answer[key] = text;
  if (hasFrom) answer["datevUploadAb"] = from ? Json(_ymd(*from)) : Json(nullptr);
  if (body.contains("naechsteNummern")) answer["naechsteNummern"] = next;
  return {.value = answer};
}

}  // namespace

std::vector<Route> statusRoutes() {
  return {
      {1, "GET", {"status"}, getStatus},
      {2, "GET", {"firma"}, getFirm},
      {3, "PUT", {"firma"}, putFirm},
  };
}

}  // namespace korvane::api
