// The supplier's name among the lines of a receipt, and the one comparison of party names.

#include <algorithm>
#include <array>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/receipts/receipt_internal.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane {

namespace receipts {

const Regex& legalFormRe() {
  static const Regex re(
      "\\b(GmbH(?:\\s*&\\s*Co\\.?\\s*KG)?|AG|KG|OHG|UG(?:\\s*\\(haftungsbeschränkt\\))?|e\\.\\s?"
      "K\\.|"
      "e\\.\\s?V\\.|eG|GbR|PartG(?:mbB)?|PartmbB|mbH|VVaG|Ltd\\.?|Limited|SAS|SARL|B\\.\\s?V\\.|"
      "S\\.\\s?A\\.|Inc\\.?|LLC|SE)(?![A-Za-zÄÖÜäöü])",
      Regex::kScript);
  return re;
}

}  // namespace receipts

using receipts::amountRe;
using receipts::found;
using receipts::hasDigit;
using receipts::legalFormRe;

namespace {

constexpr unsigned kSupplierCase = Regex::kScript | Regex::kIgnoreCase;

std::vector<std::string> words(std::string_view text) {
  static const Regex blanks("\\s+", Regex::kScript);
  std::vector<std::string> out;
  for (std::string& w : blanks.split(text)) {
    if (!w.empty()) out.push_back(std::move(w));
  }
  return out;
}

// The name that ends in the legal form, read backwards from it.
std::string _nameBefore(std::string_view line, const Regex::Match& form) {
  static const Regex stopper("\\d|[:;|·•,]|^[+(]", Regex::kScript);
  static constexpr std::array<std::string_view, 15> kStopWords{
      "der", "die", "das", "von",   "vom", "für",        "und",    "an",
      "im",  "in",  "bei", "durch", "mit", "leistungen", "zahlbar"};
  const std::vector<std::string> ws = words(trimBlanks(line.substr(0, form.begin)));
  std::vector<std::string> name;
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    if (name.size() >= 6 || found(stopper, *it)) break;
    if (std::find(kStopWords.begin(), kStopWords.end(), lowerText(*it)) != kStopWords.end()) break;
    if (codePointCount(*it) == 1 && *it != "&") break;
    name.insert(name.begin(), *it);
  }
  if (name.empty()) return "";
  std::string out;
  for (const std::string& w : name) out += w + " ";
  return out + std::string(form.text());
}

}  // namespace

std::string _norm(std::string_view text) {
  std::string out;
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

bool samePartyName(std::string_view a, std::string_view b) {
  std::string x = _norm(a), y = _norm(b);
  if (x.size() < 4 || y.size() < 4) return false;
  if (y.size() < x.size()) std::swap(x, y);
  return y.find(x.substr(0, 10)) != std::string::npos;
}

std::string _supplierFrom(const std::vector<std::string>& lines,
                          const std::vector<std::string>& ownNames) {
  auto isOwn = [&](std::string_view candidate) {
    for (const std::string& own : ownNames) {
      const std::string trimmed = trimBlanks(own);
      if (codePointCount(trimmed) >= 4 && samePartyName(trimmed, candidate)) return true;
    }
    return false;
  };
  static const Regex excluded(
      "^(\\[|Rechnung|Gutschrift|Seite|Page|Tel|Fax|E-?Mail|www\\.|http|Datum|Kunden|Lieferschein|"
      "Lieferadresse|Rechnungsadresse|Anschrift|Auftrag|Invoice|Herr|Frau|Sehr|Firma)",
      kSupplierCase);
  auto passes = [&](std::string_view candidate) {
    if (isOwn(candidate) || found(excluded, candidate)) return false;
    return !(found(amountRe(), candidate) && !found(legalFormRe(), candidate));
  };
  // A name cut out of an address line.
  auto cutName = [&](std::string_view part) -> std::string {
    std::string name = trimBlanks(part);
    if (codePointCount(name) >= 3 && !hasDigit(name) && passes(name)) return name;
    return "";
  };

  // 1. A sender line: name, street and postcode between separators.
  static const Regex separators("\\s*[,·|•]\\s*|\\s+[.\\-–]\\s+", Regex::kScript);
  static const Regex street("[A-Za-zÄÖÜäöüß.]+\\s+\\d+\\s?[a-zA-Z]?$", Regex::kScript);
  static const Regex postcode("\\b\\d{5}\\b", Regex::kScript);
  for (std::size_t i = 0; i < lines.size() && i < 30; ++i) {
    const std::vector<std::string> parts = separators.split(lines[i]);
    if (parts.size() < 3 || !found(postcode, lines[i])) continue;
    const bool withStreet = std::any_of(parts.begin() + 1, parts.end(), [&](const std::string& p) {
      return found(street, trimBlanks(p));
    });
    if (!withStreet) continue;
    if (std::string name = cutName(parts[0]); !name.empty()) return name;
  }

  // 2. Name, street and postcode on one line.
  static const Regex nameAndAddress(
      "^(.+?)\\s+[A-ZÄÖÜ][\\wäöüß.\\-]*(?:straße|strasse|str\\.|allee|weg|platz|ring|gasse|damm|"
      "ufer|chaussee|markt)\\s*\\d+\\s?[a-z]?\\s+\\d{5}\\s",
      kSupplierCase);
  for (std::size_t i = 0; i < lines.size() && i < 15; ++i) {
    const std::string padded = lines[i] + " ";
    if (auto m = nameAndAddress.search(padded)) {
      if (std::string name = cutName(*m->groups[1]); !name.empty()) return name;
    }
  }

  // 3. A legal form near the top.
  static const Regex joiner("\\b(für|fuer|und|&)$", kSupplierCase);
  static const Regex capitalWord("^[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\\-]{2,}$", Regex::kScript);
  auto withForm = [&](std::size_t i) -> std::string {
    if (!passes(lines[i])) return "";
    auto form = legalFormRe().search(lines[i]);
    if (!form) return "";
    std::string name = _nameBefore(lines[i], *form);
    return codePointCount(name) >= 5 && !isOwn(name) ? name : "";
  };
  for (std::size_t i = 0; i < lines.size() && i < 40; ++i) {
    if (!passes(lines[i]) || !found(legalFormRe(), lines[i])) continue;
    if (i >= 1 && i <= 5 && found(joiner, lines[i - 1])) {
      const std::vector<std::string> before = words(lines[i - 1]);
      if (!before.empty() && found(capitalWord, before[0]) && !isOwn(before[0])) return before[0];
    }
    if (std::string name = withForm(i); !name.empty()) return name;
  }

  // 4. A legal form in the footer.
  for (std::size_t k = 0; k < lines.size() && k < 30; ++k) {
    if (std::string name = withForm(lines.size() - 1 - k); !name.empty()) return name;
  }

  // 5. A plain line at the top.
  static const Regex letters("[A-Za-zÄÖÜäöü]{3}", Regex::kScript);
  static const Regex digits("\\d{3}", Regex::kScript);
  for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
    if (passes(lines[i]) && found(letters, lines[i]) && !found(digits, lines[i])) return lines[i];
  }
  return "";
}

}  // namespace korvane
