#pragma once

// The records of a benchmark firm, written straight through the engine:
// contact i is "contact-<i>" with number 10000 + i, so documents can refer
// to it.

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"
#include "data/src/store.h"
#include "mervask/src/api/transaction.h"
#include "mervask/src/io/database_factory_io.h"

namespace korvane::bench {

inline void putContactsAndExpenses(mervask::MervaskTransaction& t, int contacts, int expenses) {
  for (int i = 0; i < contacts; ++i) {
    ContactRecord c;
    c.id = "contact-" + std::to_string(i);
    c.number = std::to_string(10000 + i);
    c.name = "Kunde " + std::to_string(i);
    c.city = "Köln";
    c.debtorAccount = c.number;
    textStore("contacts").record(c.id).put(t, c.toJson());
  }
  for (int i = 0; i < expenses; ++i) {
    Expense e;
    e.id = "expense-" + std::to_string(i);
    e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
    e.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
    textStore("expenses").record(e.id).put(t, e.toJson());
  }
}

// Document i of a benchmark firm, "doc-<i>": of the type types[i % n], every
// tenth a draft and the others finalised (every third of those paid), dated
// through 2025, for contact i % contacts, with `lines` lines of tiles.
inline SalesDoc firmDoc(int i, std::span<const DocType> types, int contacts, int lines) {
  SalesDoc d;
  d.id = "doc-" + std::to_string(i);
  d.type = types[static_cast<std::size_t>(i) % types.size()];
  const bool finalised = i % 10 != 0;
  d.status = finalised ? (i % 3 == 0 ? DocStatus::paid : DocStatus::open) : DocStatus::draft;
  if (finalised) {
    d.number = "RE-" + std::to_string(100000 + i);
    d.finalizedAt = LocalDateTime(Date::parse("2025-12-01").addDays(i % 300));
  }
  d.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
  d.contactId = "contact-" + std::to_string(i % contacts);
  d.buyerName = "Kunde " + std::to_string(i % contacts);
  d.buyerStreet = "Hauptstr. " + std::to_string(i % 200);
  d.buyerPostcode = "50667";
  d.buyerCity = "Köln";
  for (int l = 0; l < lines; ++l) {
    DocLine line;
    line.name = "Fliesenarbeiten Bad, Position " + std::to_string(l + 1);
    line.quantity = Decimal::parse(std::to_string(1 + (i + l) % 20) + ".5");
    line.unitCode = "MTK";
    line.price = Decimal::parse(std::to_string(40 + (i + l) % 60) + ".90");
    d.lines.push_back(line);
  }
  return d;
}

// Bank transaction i of a benchmark firm, "tx-<i>", dated through 2025: every
// third a payment of a customer naming one of `docs` invoice numbers, the
// others purchases.
inline BankTransaction firmBankTx(int i, int contacts, int docs) {
  BankTransaction t;
  t.id = "tx-" + std::to_string(i);
  t.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
  const bool credit = i % 3 == 0;
  t.amount = Decimal::parse((credit ? "" : "-") + std::to_string(10 + i % 900) + ".50");
  t.counterparty = credit ? "Kunde " + std::to_string(i % contacts)
                          : "Baustoffhandel " + std::to_string(i % 300);
  t.purpose = credit ? "Rechnung RE-" + std::to_string(100000 + (i * 7) % docs)
                     : "Einkauf " + std::to_string(i);
  t.accountIban = "DE02120300000000202051";
  // Most are settled long ago; one in ten waits.
  if (i % 10 != 0) t.ignored = true;
  return t;
}

// The store benchmark's firm: 100,000 sales documents, 5,000 contacts and
// 20,000 expenses in one database file, written once per run.
inline constexpr int kDocs = 100000;
inline constexpr int kContacts = 5000;
inline constexpr int kExpenses = 20000;

inline SalesDoc benchDoc(int i) {
  SalesDoc d;
  d.id = "doc-" + std::to_string(i);
  d.number = "RE-" + std::to_string(100000 + i);
  d.status = DocStatus::open;
  d.finalizedAt = LocalDateTime(Date::parse("2026-03-01"));
  d.date = LocalDateTime(Date::parse("2026-02-" + std::to_string(10 + i % 18)));
  d.contactId = "contact-" + std::to_string(i % kContacts);
  d.buyerName = "Kunde " + std::to_string(i % kContacts);
  d.buyerStreet = "Hauptstr. " + std::to_string(i % 200);
  d.buyerPostcode = "50667";
  d.buyerCity = "Köln";
  for (int l = 0; l < 5; ++l) {
    DocLine line;
    line.name = "Fliesenarbeiten Bad, Position " + std::to_string(l + 1);
    line.quantity = Decimal::parse("12.5");
    line.unitCode = "MTK";
    line.price = Decimal::parse(std::to_string(40 + (i + l) % 60) + ".90");
    d.lines.push_back(line);
  }
  return d;
}

// A folder of the benchmark's own under the temporary folder, removed with
// its contents at exit.
struct ScratchFolder {
  std::filesystem::path path;
  explicit ScratchFolder(const char* name) : path(std::filesystem::temp_directory_path() / name) {
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A path in the benchmark folder with no file at it yet.
inline std::string freshBenchPath(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / "korvane_store_bench";
  std::filesystem::create_directories(dir);
  const std::string p = (dir / name).string();
  std::filesystem::remove(p);
  return p;
}

inline const std::string& benchFile() {
  static const std::string path = [] {
    const std::string p = freshBenchPath("firm.db");
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < kDocs; ++i)
        textStore("documents").record("doc-" + std::to_string(i)).put(t, benchDoc(i).toJson());
      putContactsAndExpenses(t, kContacts, kExpenses);
    });
    db->close();
    return p;
  }();
  return path;
}

}  // namespace korvane::bench
