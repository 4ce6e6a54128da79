// The files for the bank, the tax consultant and the tax audit at the size of
// a large firm: the DATEV batch of 300,000 bookings (goal < 1 s); the tax-audit
// export of a year with 100,000 documents of ten lines, 20,000 expenses,
// 50,000 bank transactions and 100,000 audit entries (< 5 s, the growth of the
// peak resident size under three times the text it returns, reported as
// counters); a SEPA file of 5,000 transfers and the proposals over 20,000
// expenses (< 100 ms each); the PDF of a 12-megapixel JPEG (< 200 ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/src/bank/sepa_transfer.h"
#include "core/src/datev/datev.h"
#include "core/src/datev/datev_upload.h"
#include "core/src/datev/gobd.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/sales/books.h"
#include "core/tests/support/jpeg_samples.h"

namespace {

using namespace korvane;

// Times the making of files for the bank, the tax consultant and the tax audit from records built
// in memory. Each benchmark prepares its input before the timed loop, so the loop holds the export
// or the proposals alone, and hands the result to DoNotOptimize() so that the work is not dropped.
// GdpduYear also measures memory through the peak of the whole process, which makes it depend on
// the order of its steps and on what ran earlier in the same process.
const char* const kIbans[] = {"DE89370400440532013000", "DE02120300000000202051",
                              "DE02500105170137075030", "DE88100900001234567892"};

// Linux reports ru_maxrss in units of 1024 bytes, hence the factor: 2048 becomes 2,097,152 bytes.
// The value is a high-water mark that never falls when memory is freed, so only the difference of
// two readings says something about the work between them.
double peakRssBytes() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) * 1024.0;
}

void DatevBatch300k(benchmark::State& state) {
  CompanySettings company;
  company.datevConsultant = "29098";
  company.datevClient = "55003";
  Books books(company);
  DatevExporter exporter(books, DatevAccounts::skr03());
  std::vector<DatevBooking> bookings;
  bookings.reserve(300000);
  // Day offsets 0 to 364 stay within 2025, so every booking lies between the two dates given to
  // datevCsv(). Amounts run from 10.00 to 3009.99. Even bookings go to 8300 with the key 2, odd
  // ones to 8400 with an empty key, so both forms are written. The GUIDs are made here and their
  // cost stays out of the timing.
  for (int i = 0; i < 300000; ++i)
    bookings.push_back({.date = Date{2025, 1, 1}.addDays(i % 365),
                        .account = std::to_string(10000 + i % 5000),
                        .counter = i % 2 ? "8400" : "8300",
                        .amount = Decimal(1000 + i) / 100,
                        .document = "RE-2025-" + std::to_string(i),
                        .text = "Rechnung Kunde " + std::to_string(i % 5000),
                        .kost = "P-" + std::to_string(i % 40),
                        .bu = i % 2 ? "" : "2",
                        .guid = datevGuid("doc", std::to_string(i))});
  for (auto _ : state) {
    std::string csv = datevCsv(exporter, bookings, Date{2025, 1, 1}, Date{2026, 1, 1});
    benchmark::DoNotOptimize(csv);
  }
}
BENCHMARK(DatevBatch300k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The records refer to each other by number. Document 5003 belongs to contact-3, bank transaction
// 5003 names the same customer and carries that document's number as its purpose, and audit entry
// 5003 points at the document. A change to one id pattern has to be made in the others as well.
struct YearOfALargeFirm {
  CompanySettings company;
  std::vector<ContactRecord> contacts;
  std::vector<SalesDoc> documents;
  std::vector<Expense> expenses;
  std::vector<BankTransaction> bank;
  std::vector<CashBook> cash;
  std::vector<AuditEntry> audit;

  YearOfALargeFirm() {
    company.name = "Groß & Partner Bau GmbH";
    for (int i = 0; i < 5000; ++i) {
      ContactRecord c;
      c.id = "contact-" + std::to_string(i);
      c.number = std::to_string(10000 + i);
      c.name = "Kunde " + std::to_string(i);
      contacts.push_back(std::move(c));
    }
    const Date start{2025, 1, 1};
    documents.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      SalesDoc d;
      d.id = "doc-" + std::to_string(i);
      d.type = DocType::invoice;
      d.status = DocStatus::open;
      d.number = "RE-2025-" + std::to_string(i);
      d.date = LocalDateTime(start.addDays(i % 365));
      d.finalizedAt = d.date;
      d.contactId = "contact-" + std::to_string(i % 5000);
      d.buyerName = "Kunde " + std::to_string(i % 5000);
      for (int l = 0; l < 10; ++l) {
        DocLine line;
        line.name = "Position " + std::to_string(l) + " Fliesen verlegen";
        line.quantity = Decimal(l + 1);
        line.price = Decimal(1999 + l) / 100;
        line.taxKey = l % 3 ? TaxKey::standard19 : TaxKey::reduced7;
        d.lines.push_back(std::move(line));
      }
      // Ten days after the invoice, so the payments of the last ten day offsets leave the year:
      // offset 355 is paid on 1 January 2026, the end date given to the export.
      d.payments.push_back(Payment{.id = "pay-" + std::to_string(i),
                                   .date = LocalDateTime(start.addDays(i % 365 + 10)),
                                   .amount = Decimal(100)});
      documents.push_back(std::move(d));
    }
    for (int i = 0; i < 20000; ++i) {
      Expense e;
      e.id = "expense-" + std::to_string(i);
      e.date = LocalDateTime(start.addDays(i % 365));
      e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
      e.documentNumber = "B-" + std::to_string(i);
      e.lines = {
          ExpenseLine{.net = Decimal(500), .taxRate = 19},
          ExpenseLine{.net = Decimal(40), .taxRate = 7, .category = ExpenseCategory::office}};
      expenses.push_back(std::move(e));
    }
    for (int i = 0; i < 50000; ++i)
      bank.push_back(BankTransaction{.id = "tx-" + std::to_string(i),
                                     .date = LocalDateTime(start.addDays(i % 365)),
                                     .amount = Decimal(i % 2 ? 119 : -59),
                                     .counterparty = "Kunde " + std::to_string(i % 5000),
                                     .purpose = "RE-2025-" + std::to_string(i)});
    CashBook till(Decimal(500), LocalDateTime(start), {.id = "kasse"});
    for (int i = 0; i < 2000; ++i)
      till.entries.push_back(CashEntry{.id = "k-" + std::to_string(i),
                                       .number = i + 1,
                                       .date = LocalDateTime(start.addDays(i % 365)),
                                       .amount = Decimal(20),
                                       .kind = CashKind::income,
                                       .text = "Barverkauf"});
    cash.push_back(std::move(till));
    for (int i = 0; i < 100000; ++i)
      audit.push_back(AuditEntry{.entity = "document",
                                 .entityId = "doc-" + std::to_string(i),
                                 .action = "abgeschlossen",
                                 .detail = "RE-2025-" + std::to_string(i),
                                 .at = LocalDateTime(start.addDays(i % 365), 9)});
  }
};

void GdpduYear(benchmark::State& state) {
  YearOfALargeFirm firm;
  Books books(firm.company, firm.documents);
  // The repository's books live as long as the program and have their totals
  // cached long before an export; warm them, so the growth counted is the export's.
  for (const SalesDoc& d : firm.documents) benchmark::DoNotOptimize(books.openOf(d));
  // Read after the firm is built and the totals are warm, so that neither counts as growth. Moving
  // it up would add the input records to the export's share.
  const double before = peakRssBytes();
  double textBytes = 0;
  for (auto _ : state) {
    // Built anew in each pass, so the constructor is timed too and nothing an exporter might keep
    // carries over.
    GdpduExport x(books);
    GdpduFiles files =
        x.build(firm.audit, firm.bank, firm.cash, firm.contacts, firm.documents, firm.expenses,
                LocalDateTime(Date{2025, 1, 1}), LocalDateTime(Date{2026, 1, 1}), std::string());
    // Reset so that it holds the size of one export, not the sum over the passes.
    textBytes = 0;
    for (const auto& f : files) textBytes += static_cast<double>(f.second.size());
    benchmark::DoNotOptimize(files);
  }
  state.counters["textMB"] = textBytes / 1e6;
  state.counters["peakGrowthMB"] = (peakRssBytes() - before) / 1e6;
  // Both sides are bytes, so this is a plain ratio: 150 MB of growth for 60 MB of text gives 2.5.
  // The files are already freed here, but the peak still includes them.
  state.counters["growthPerText"] = (peakRssBytes() - before) / textBytes;
}
BENCHMARK(GdpduYear)->Unit(benchmark::kMillisecond)->Iterations(1);

// Since 500 is a multiple of 4, a supplier keeps one IBAN: expenses 1 and 501 both take entry 1.
// It is a multiple of 50 too, so the negative amounts gather at suppliers 0, 50 and so on to 450,
// which have no others. The rest run from 100 to 106 net, with due dates up to 31 March 2025.
std::vector<Expense> openExpenses(int n) {
  std::vector<Expense> out;
  for (int i = 0; i < n; ++i) {
    Expense e;
    e.id = "expense-" + std::to_string(i);
    e.supplierName = "Lieferant " + std::to_string(i % 500);
    e.contactId = "supplier-" + std::to_string(i % 500);
    e.documentNumber = "L-" + std::to_string(i);
    e.iban = kIbans[i % 4];
    e.dueDate = LocalDateTime(Date{2025, 1, 1}.addDays(i % 90));
    e.lines = {ExpenseLine{.net = Decimal(i % 50 == 0 ? -20 : 100 + i % 7), .taxRate = 19}};
    out.push_back(std::move(e));
  }
  return out;
}

void SepaProposals20k(benchmark::State& state) {
  const std::vector<Expense> expenses = openExpenses(20000);
  for (auto _ : state) {
    auto proposals = transferProposals(expenses, {}, false);
    benchmark::DoNotOptimize(proposals);
  }
}
BENCHMARK(SepaProposals20k)->Unit(benchmark::kMillisecond);

void SepaXml5k(benchmark::State& state) {
  SepaTransferFile file{.debtorName = "Groß & Partner Bau GmbH",
                        .debtorIban = "DE89370400440532013000",
                        .debtorBic = "COBADEFFXXX",
                        .executionDate = Date{2025, 3, 3}};
  // Amounts run from 100.00 to 149.99. The orders are filled in once, so the loop times the
  // writing of the XML alone.
  for (int i = 0; i < 5000; ++i)
    file.orders.push_back(TransferOrder{.name = "Lieferant " + std::to_string(i),
                                        .iban = kIbans[i % 4],
                                        .reference = "Rechnung L-" + std::to_string(i),
                                        .amount = Decimal(10000 + i) / 100});
  for (auto _ : state) {
    std::string xml = file.toXml();
    benchmark::DoNotOptimize(xml);
  }
}
BENCHMARK(SepaXml5k)->Unit(benchmark::kMillisecond);

void ImagePdf12Mp(benchmark::State& state) {
  // 4000 by 3000 gives the 12 million pixels; the sample is made once, outside the timing.
  const std::string jpeg = testing::jpegBytes(4000, 3000);
  for (auto _ : state) {
    auto pdf = DatevUpload::imagePdf(jpeg);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(ImagePdf12Mp)->Unit(benchmark::kMillisecond);

}  // namespace
