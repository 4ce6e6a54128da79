#include "ui/finance/datev_upload_ui.h"

#include <algorithm>
#include <cctype>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/sales_doc.h"

namespace korvane::ui {

namespace {

bool inPeriod(const LocalDateTime& at, const Date& start, const Date& end) {
  return at >= LocalDateTime(start) && at < LocalDateTime(end);
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

bool endsWithPdf(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

const std::string& addressFor(const CompanySettings& c, const std::string& kind) {
  return kind == "expense" ? c.datevUploadIncoming : c.datevUploadOutgoing;
}

}  // namespace

UploadRows datevUploadRows(Store& store, const Date& start, const Date& end) {
  UploadRows out;
  std::vector<UploadRow> docs, expenses;
  for (const SalesDoc& d : store.docs) {
    if (!d.finalizedAt || !isInvoiceLike(d.type) || !inPeriod(d.date, start, end)) continue;
    UploadRow row{.kind = "doc", .id = d.id, .date = d.date};
    if (d.isTakenOver()) {
      std::vector<Attachment> pdfs;
      for (const Attachment& a : store.attachments("doc", d.id))
        if (endsWithPdf(a.name)) pdfs.push_back(a);
      if (pdfs.empty()) {
        ++out.invoicesLeftOut;
        continue;
      }
      row.original = *std::min_element(pdfs.begin(), pdfs.end(), [](const auto& a, const auto& b) {
        return a.addedAt < b.addedAt;
      });
    }
    row.text =
        std::string(label(d.type)) + " " + d.number.value_or("Entwurf") + " · " + d.buyerName;
    row.amount = fmtDe(store.books().grossOf(d));
    docs.push_back(std::move(row));
  }
  for (const Expense& e : store.expenses) {
    if (!inPeriod(e.date, start, end)) continue;
    if (!e.fileName && !store.expenseFile(e.id)) {
      ++out.expensesLeftOut;
      continue;
    }
    expenses.push_back({.kind = "expense",
                        .id = e.id,
                        .text = trimmed(e.supplierName + " " + e.documentNumber),
                        .date = e.date,
                        .amount = fmtDe(e.gross())});
  }
  auto byDate = [](const UploadRow& a, const UploadRow& b) { return a.date < b.date; };
  std::stable_sort(docs.begin(), docs.end(), byDate);
  std::stable_sort(expenses.begin(), expenses.end(), byDate);
  out.rows = std::move(docs);
  out.rows.insert(out.rows.end(), expenses.begin(), expenses.end());
  return out;
}

std::set<std::string> uploadPreselection(const std::vector<UploadRow>& rows,
                                         const std::map<std::string, Store::DatevUpload>& uploads,
                                         const CompanySettings& company) {
  std::set<std::string> keys;
  for (const UploadRow& r : rows) {
    if (trimmed(addressFor(company, r.kind)).empty() || uploads.contains(r.key())) continue;
    if (company.datevUploadFrom && r.date < *company.datevUploadFrom) continue;
    keys.insert(r.key());
  }
  return keys;
}

std::string missingAddressLine(const CompanySettings& company) {
  std::vector<std::string> missing;
  if (trimmed(company.datevUploadOutgoing).empty()) missing.push_back("Rechnungsausgang");
  if (trimmed(company.datevUploadIncoming).empty()) missing.push_back("Rechnungseingang");
  if (missing.empty()) return {};
  std::string joined = missing[0];
  if (missing.size() > 1) joined += " und " + missing[1];
  return "Zieladresse fehlt für " + joined + ": Einstellungen › Steuerberater (DATEV).";
}

std::string leftOutLine(const UploadRows& rows) {
  std::vector<std::string> parts;
  if (rows.invoicesLeftOut > 0)
    parts.push_back(std::to_string(rows.invoicesLeftOut) +
                    " übernommene Rechnungen ausgelassen (Original im Vorsystem).");
  if (rows.expensesLeftOut > 0)
    parts.push_back(std::to_string(rows.expensesLeftOut) + " Ausgaben ohne Belegbild ausgelassen.");
  return parts.empty() ? std::string() : parts.size() == 1 ? parts[0] : parts[0] + " " + parts[1];
}

std::string uploadRowNote(const UploadRow& row,
                          const std::map<std::string, Store::DatevUpload>& uploads,
                          const CompanySettings& company) {
  std::vector<std::string> parts;
  if (auto it = uploads.find(row.key()); it != uploads.end())
    parts.push_back("übertragen am " + dateDe(it->second.at) + " (" + it->second.to + ")");
  if (row.original) parts.push_back("Original: " + row.original->name);
  if (company.datevUploadFrom && row.date < *company.datevUploadFrom)
    parts.push_back("vor " + dateDe(*company.datevUploadFrom) + ", ging auf anderem Weg an DATEV");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

}  // namespace korvane::ui
