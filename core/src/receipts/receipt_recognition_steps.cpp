// The pure steps of the receipt reading pipeline: OCR lines to rows, OCR
// corrections, and the record of an e-invoice.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/src/base/money.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane {
namespace {

struct OcrEntry {
  long page;
  double x, y, height;
  std::string text;
};

std::optional<long> wholeNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> realNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::string assembleOcrRows(std::string_view output) {
  static const Regex lineBreak("\\r?\\n");
  static const Regex tab("\\t");
  std::vector<OcrEntry> entries;
  for (const std::string& line : lineBreak.split(output)) {
    const std::vector<std::string> f = tab.split(line);
    if (f.size() < 5) continue;
    auto page = wholeNumber(f[0]);
    auto x = realNumber(f[1]), y = realNumber(f[2]), h = realNumber(f[3]);
    if (!page || !x || !y || !h) continue;
    std::string text = f[4];
    for (std::size_t i = 5; i < f.size(); ++i) text += " " + f[i];
    entries.push_back({*page, *x, *y, *h, trimBlanks(text)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const OcrEntry& a, const OcrEntry& b) {
    return a.page != b.page ? a.page < b.page : a.y < b.y;
  });
  std::vector<std::vector<const OcrEntry*>> rows;
  for (const OcrEntry& e : entries) {
    if (!rows.empty()) {
      const OcrEntry& first = *rows.back().front();
      if (first.page == e.page &&
          std::abs(e.y - first.y) <= 0.6 * std::min(e.height, first.height)) {
        rows.back().push_back(&e);
        continue;
      }
    }
    rows.push_back({&e});
  }
  std::string out;
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [](const OcrEntry* a, const OcrEntry* b) { return a->x < b->x; });
    if (!out.empty()) out += '\n';
    for (std::size_t i = 0; i < row.size(); ++i) out += (i > 0 ? " " : "") + row[i]->text;
  }
  return out;
}

std::string cleanOcrText(std::string_view text) {
  static const Regex zero("(?<=\\d)[Oo](?=\\d)|(?<=\\d)[Oo](?=[,.]\\d)|(?<=[,.]\\d)[Oo]\\b",
                          Regex::kScript);
  static const Regex one("(?<![A-Za-zÄÖÜäöü])[Il|](?=\\s?\\d|\\s?,\\d)|(?<=\\d)[Il|](?=\\d)",
                         Regex::kScript);
  static const Regex spaceBefore("(\\d)\\s+([,.])\\s?(\\d{2})(?!\\d)", Regex::kScript);
  static const Regex spaceAfter("(\\d)([,.])\\s+(\\d{2})(?!\\d)", Regex::kScript);
  auto runTogether = [](const Regex::Match& m) {
    return std::string(*m.groups[1]) + std::string(*m.groups[2]) + std::string(*m.groups[3]);
  };
  std::string s = zero.replaceAll(text, "0");
  s = one.replaceAll(s, "1");
  s = spaceBefore.replaceAll(s, runTogether);
  return spaceAfter.replaceAll(s, runTogether);
}

RecognizedReceipt receiptFromEInvoice(const ReceivedInvoice& invoice, bool embedded) {
  const int sign = invoice.isCreditNote ? -1 : 1;
  auto signedValue = [&](const Decimal& v) { return v.sign() > 0 ? v * sign : v; };
  RecognizedReceipt r{
      .source = std::string(embedded ? kSourceZugferd : kSourceXRechnung),
      .supplierName = invoice.sellerName,
      .supplierVatId = invoice.sellerVatId.value_or(""),
      .documentNumber = invoice.number,
      .iban = invoice.iban ? _compact(*invoice.iban) : "",
      .bic = invoice.bic.value_or(""),
      .paymentReference = invoice.paymentReference.value_or(invoice.number),
      .date = invoice.issueDate,
      .dueDate = invoice.dueDate,
      .gross =
          signedValue(invoice.payableAmount.isZero() ? invoice.grossTotal : invoice.payableAmount),
  };
  if (!invoice.defects.empty()) r.eInvoiceDefect = invoice.defects.front();
  for (const ReceivedTax& t : invoice.taxes) r.taxes.push_back({signedValue(t.basis), t.rate});
  if (invoice.taxes.empty()) r.hints.push_back("Keine Steuergruppen in der E-Rechnung");
  if (invoice.isReverseCharge) {
    r.hints.push_back(
        "§ 13b UStG: Steuerschuldnerschaft des Leistungsempfängers, Ausgabe als Bauleistung/§ 13b "
        "kennzeichnen");
  }
  if (invoice.isCreditNote) r.hints.push_back("Gutschrift: als negative Ausgabe übernommen");
  // The tax groups hold the whole invoice while the gross is what is left to
  // pay, prepayment stated or not: the user has to see that they differ. A
  // zero amount due stands for none unless a prepayment explains it.
  const bool due = !invoice.payableAmount.isZero() || !invoice.prepaidAmount.isZero();
  if (due && invoice.payableAmount != invoice.grossTotal) {
    std::string hint = "E-Rechnung: Rechnungsbetrag " + fmtDe(invoice.grossTotal) + " €, ";
    if (!invoice.prepaidAmount.isZero())
      hint += "bereits gezahlt " + fmtDe(invoice.prepaidAmount) + " €, ";
    r.hints.push_back(hint + "zu zahlen " + fmtDe(invoice.payableAmount) + " €, Beträge prüfen");
  }
  return r;
}

}  // namespace korvane
