#include "core/src/datev/datev.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/src/bank/sepa_transfer.h"
#include "core/src/base/csv_text.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/model/company_settings.h"
#include "core/src/sales/books.h"

namespace korvane {

namespace {

constexpr std::string_view kColumns =
    "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Kurs;Basis-Umsatz;"
    "WKZ Basis-Umsatz;Konto;Gegenkonto (ohne BU-Schlüssel);BU-Schlüssel;Belegdatum;Belegfeld 1;"
    "Belegfeld 2;Skonto;Buchungstext;Postensperre;Diverse Adressnummer;Geschäftspartnerbank;"
    "Sachverhalt;Zinssperre;Beleglink;Beleginfo - Art 1;Beleginfo - Inhalt 1;Beleginfo - Art 2;"
    "Beleginfo - Inhalt 2;Beleginfo - Art 3;Beleginfo - Inhalt 3;Beleginfo - Art 4;"
    "Beleginfo - Inhalt 4;Beleginfo - Art 5;Beleginfo - Inhalt 5;Beleginfo - Art 6;"
    "Beleginfo - Inhalt 6;Beleginfo - Art 7;Beleginfo - Inhalt 7;Beleginfo - Art 8;"
    "Beleginfo - Inhalt 8;KOST1 - Kostenstelle;KOST2 - Kostenstelle";

// The key that lifts an account's automatic VAT.
constexpr std::string_view kNoAutomatic = "40";

std::string ymd(const Date& d) { return fmt::format("{}{:02}{:02}", d.year, d.month, d.day); }

// An unquoted field: nothing in it may end the field or the line.
void appendBare(std::string& out, std::string_view s) {
  for (char c : s)
    if (c != ';' && c != '"' && c != '\r' && c != '\n') out += c;
}

// A quoted field on one line: DATEV reads a line break as the end of the booking.
void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c == '\r' || c == '\n' ? ' ' : c;
  }
  out += '"';
}

// The longest start of the text that is at most `max` characters as the batch is written:
// encodeAnsi writes some characters as several ("→" as "->", "…" as "...", an emoji as its
// code point), and DATEV counts what stands in the Windows-1252 file. A character is never
// parted from its replacement.
std::string cutAsWritten(std::string_view text, std::size_t max) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    // ASCII and Latin-1 are one byte each in Windows-1252.
    const std::size_t width =
        c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? 1 : encodeAnsi(text.substr(start, i - start)).size();
    if (written + width > max) return std::string(text.substr(0, start));
    written += width;
  }
  return std::string(text);
}

// Whether an account books VAT by itself unless told not to.
class AutomaticRates {
 public:
  explicit AutomaticRates(const AccountChart& chart) : chart_(chart) {}
  bool operator()(const std::string& number) {
    auto it = known_.find(number);
    if (it == known_.end()) {
      const std::optional<Decimal> rate = chart_.resolve(number).vatRate;
      it = known_.emplace(number, rate && !rate->isZero()).first;
    }
    return it->second;
  }

 private:
  const AccountChart& chart_;
  std::unordered_map<std::string, bool> known_;
};

}  // namespace

std::string datevQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

std::string datevCsv(const DatevExporter& exporter, std::span<const DatevBooking> bookings,
                     const Date& from, const Date& to, const LocalDateTime& now) {
  const CompanySettings& company = exporter.books().company;
  const int startMonth =
      static_cast<int>(std::clamp<std::int64_t>(company.fiscalYearStartMonth, 1, 12));
  const Date fiscalStart{from.month < startMonth ? from.year - 1 : from.year, startMonth, 1};
  const Date& n = now.date();

  std::string out;
  out.reserve(2048 + bookings.size() * 180);
  out +=
      fmt::format("\"EXTF\";700;21;\"Buchungsstapel\";13;{}{:02}{:02}{:02}000;;\"RE\";\"\";\"\";",
                  ymd(n), now.hour(), now.minute(), now.second());
  appendBare(out, company.datevConsultant);
  out += ';';
  appendBare(out, company.datevClient);
  out += fmt::format(";{};4;{};{};\"Korvane Export\";\"\";1;0;0;\"EUR\";;\"\";;;\"\";;;\"\";\"\"\n",
                     ymd(fiscalStart), ymd(from), ymd(to.addDays(-1)));
  out += kColumns;
  out += '\n';

  AutomaticRates automatic(exporter.chart());
  for (const DatevBooking& b : bookings) {
    if (roundHalfUp(b.amount).isZero()) continue;
    std::string umsatz = SepaTransferFile::_amt(b.amount);
    std::replace(umsatz.begin(), umsatz.end(), '.', ',');
    out += umsatz;
    out += b.debit ? ";\"S\";\"EUR\";;;;" : ";\"H\";\"EUR\";;;;";
    appendBare(out, b.account);
    out += ';';
    appendBare(out, b.counter);
    out += ';';
    std::string_view bu = b.bu;
    if (bu.empty() && b.tax && b.tax->isZero() && !b.rcTax &&
        (automatic(b.account) || automatic(b.counter)))
      bu = kNoAutomatic;
    appendQuoted(out, bu);
    out += fmt::format(";{:02}{:02};", b.date.day, b.date.month);
    appendQuoted(out, cutAsWritten(b.document, 36));
    out += ";\"\";;";
    appendQuoted(out, cutAsWritten(b.text, 60));
    out += ";;\"\";;;;";
    if (b.guid)
      appendQuoted(out, "BEDI \"" + *b.guid + "\"");
    else
      out += "\"\"";
    out += ";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";";
    appendQuoted(out, b.kost.value_or(""));
    out += ';';
    appendQuoted(out, b.kost2.value_or(""));
    out += '\n';
  }
  return out;
}

// ---- document package ----

std::string DatevDocumentPackage::_x(std::string_view text) { return escapeMarkup(text); }

std::string DatevDocumentPackage::documentXml(const CompanySettings& settings,
                                              std::span<const DatevDocumentFile> files,
                                              const LocalDateTime& now) {
  const Date& d = now.date();
  std::string x;
  x.reserve(1024 + files.size() * 300);
  x += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  x += "<archive xmlns=\"http://xml.datev.de/bedi/tps/document/v06.0\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"http://xml.datev.de/bedi/tps/document/v06.0 Document_v060.xsd\" "
       "version=\"6.0\" generatingSystem=\"Korvane\">\n";
  x += "  <header>\n";
  x += fmt::format("    <date>{:04}-{:02}-{:02}T{:02}:{:02}:{:02}</date>\n", d.year, d.month, d.day,
                   now.hour(), now.minute(), now.second());
  x += "    <description>" + _x("Belege " + settings.name) + "</description>\n";
  x += "    <consultantNumber>" + _x(settings.datevConsultant) + "</consultantNumber>\n";
  x += "    <clientNumber>" + _x(settings.datevClient) + "</clientNumber>\n";
  x += "  </header>\n";
  x += "  <content>\n";
  for (const DatevDocumentFile& f : files) {
    x += "    <document guid=\"" + f.guid + "\" type=\"" + (f.incoming ? "1" : "2") + "\">\n";
    x += "      <description>" + _x(f.description) + "</description>\n";
    x += std::string("      <keywords>") + (f.incoming ? "Rechnungseingang" : "Rechnungsausgang") +
         "</keywords>\n";
    x += "      <extension xsi:type=\"File\" name=\"" + _x(f.fileName) + "\"/>\n";
    x += "    </document>\n";
  }
  x += "  </content>\n";
  x += "</archive>\n";
  return x;
}

std::string DatevDocumentPackage::safeName(std::string_view guid, std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string extension = ".pdf";
  std::string_view base = name;
  if (dot != std::string_view::npos) {
    // Letters and digits only: the name comes from outside, and a "/" or ".."
    // here would put the entry elsewhere when the archive is unpacked.
    extension = ".";
    for (char c : lowerText(name.substr(dot + 1)))
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) extension += c;
    base = name.substr(0, dot);
  }
  std::string cleaned;
  bool inRun = false;  // a run of other characters becomes one "_"
  for (char c : base) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (kept)
      cleaned += c;
    else if (!inRun)
      cleaned += '_';
    inRun = !kept;
  }
  if (cleaned.size() > 40) cleaned.resize(40);
  return cleaned + "_" + std::string(guid.substr(0, 8)) + extension;
}

std::vector<DatevBooking> DatevDocumentPackage::linkedTo(std::span<const DatevBooking> bookings,
                                                         std::span<const DatevDocumentFile> files) {
  std::unordered_set<std::string_view> guids;
  for (const DatevDocumentFile& f : files) guids.insert(f.guid);
  std::vector<DatevBooking> out(bookings.begin(), bookings.end());
  for (DatevBooking& b : out)
    if (b.guid && !guids.count(*b.guid)) {
      b.guid.reset();
      b.kost2.reset();
    }
  return out;
}

}  // namespace korvane
