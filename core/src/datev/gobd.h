#pragma once

// What a tax audit asks of the firm's records (data access under § 147
// Abs. 6 AO): semicolon-separated tables of a period and the "index.xml"
// that describes them in the tax administration's description standard; and
// the change log lines of the company settings. Texts only: the caller
// encodes index.xml as ISO-8859-1 and the tables with encodeAnsi.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

class Books;
struct AuditEntry;
struct BankTransaction;
struct CashBook;
struct ContactRecord;
struct Expense;
struct SalesDoc;

// One table as index.xml describes it. The rows themselves go straight into
// the file text: a year of a large firm has a million lines, and a second
// copy of them per table would double the memory.
struct GdpduTable {
  // "t" text, "n" number with two decimals, "c" counter (a whole number), "d" date.
  struct Column {
    std::string name;
    char type;
  };
  std::string url{};
  std::string name{};
  std::string description{};
  std::vector<Column> columns{};
  bool uniqueKey = false;  // the first column identifies its row
};

// File name and text, in the order of the archive.
using GdpduFiles = std::vector<std::pair<std::string, std::string>>;

class GdpduExport {
 public:
  explicit GdpduExport(const Books& books) : books_(books) {}

  // The nine tables of the period [from, to), then "Journal.csv" (the text of
  // the committed journal batches that touch the period, passed through; left
  // out when that text is empty), and last "index.xml" describing them.
  GdpduFiles build(std::span<const AuditEntry> auditEntries,
                   std::span<const BankTransaction> bankTransactions,
                   std::span<const CashBook> cashBooks, std::span<const ContactRecord> contacts,
                   const SalesDocs& documents, std::span<const Expense> expenses,
                   const LocalDateTime& from, const LocalDateTime& to, std::string journalCsv,
                   const LocalDateTime& createdAt = LocalDateTime::now());

  const std::vector<GdpduTable>& tables() const { return tables_; }

  std::string _index(const LocalDateTime& from, const LocalDateTime& to,
                     const LocalDateTime& createdAt) const;
  // A text cell: quoted, quotes doubled, line breaks as blanks.
  static void _q(std::string& out, std::string_view text);
  // A number cell: two decimals, decimal comma, no grouping.
  static void _n(std::string& out, const Decimal& v);
  // & < > as entities.
  static std::string _x(std::string_view text);

 private:
  const Books& books_;
  std::vector<GdpduTable> tables_;
};

// One German line per changed setting, "Label: old → new", in key order
// (the keys of `before`, then those only `after` has). Takes stored settings
// of any age or shape.
std::vector<std::string> settingsDiff(const Json& before, const Json& after);

}  // namespace korvane
