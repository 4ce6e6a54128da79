#pragma once

// "Belege an DATEV übertragen": the receipts of a period offered for DATEV
// Upload Mail, which of them to send, and what was sent before.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/model/company_settings.h"
#include "data/src/attachment.h"
#include "data/src/store.h"

namespace korvane::ui {

// One offered receipt; its key is kind + "/" + id.
struct UploadRow {
  std::string kind{};  // "doc" or "expense"
  std::string id{};
  std::string text{};
  LocalDateTime date{};
  std::string amount{};                  // German notation
  std::optional<Attachment> original{};  // a taken-over invoice's PDF
  std::string key() const { return kind + "/" + id; }
};

struct UploadRows {
  std::vector<UploadRow> rows{};  // invoices first, then expenses, each oldest first
  int expensesLeftOut = 0;        // without a receipt file
  int invoicesLeftOut = 0;        // taken over without the previous system's PDF
};
UploadRows datevUploadRows(Store& store, const Date& start, const Date& end);

// The keys preselected: an address for the kind, no earlier upload, not
// dated before `datevUploadFrom`.
std::set<std::string> uploadPreselection(const std::vector<UploadRow>& rows,
                                         const std::map<std::string, Store::DatevUpload>& uploads,
                                         const CompanySettings& company);

// "Zieladresse fehlt für Rechnungsausgang und Rechnungseingang: …", empty with both.
std::string missingAddressLine(const CompanySettings& company);
// "2 übernommene Rechnungen ausgelassen (Original im Vorsystem). 1 Ausgaben ohne …".
std::string leftOutLine(const UploadRows& rows);
// The second line of a row: earlier upload, original, sent another way.
std::string uploadRowNote(const UploadRow& row,
                          const std::map<std::string, Store::DatevUpload>& uploads,
                          const CompanySettings& company);

}  // namespace korvane::ui
