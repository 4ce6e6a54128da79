// Bank files and payment matching at the size of a busy firm: automatic
// matching of 10,000 free transactions against 100,000 open invoices, 20,000
// open expenses and 500 prepared transfers (goal < 500 ms); suggestions for
// 1,000 transactions (< 1 s); reversal pairs over 10,000 (< 50 ms); a 10 MB
// MT940 file of about 30,000 SEPA bookings and a 10 MB camt.053 (< 300 ms
// each); purpose texts of nothing but keywords read in linear time (1 MB
// and 8 MB as a plain text, an MT940 file and a camt.053); the import of those 30,000 bookings into
// a firm of 100,000 documents with 20 rules and the matching (< 3 s, the new rows in one commit);
// the FinTS institute list of 100,000 banks in falling and rising code order
// (the same time for both: O(n log n)).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bank/src/bank_directory.h"
#include "bank/src/fints_mapping.h"
#include "core/src/bank/bank.h"
#include "data/src/store.h"
#include "fints/src/formats/sepa_purpose.h"
#include "fints/src/formats/statement_readers.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

namespace mv = korvane::mervask;
using namespace korvane;

// Builds an invented firm and bank files from loop counters and fixed random seeds, then times
// matching, statement parsing, the bank import and the institute list on them. firm() makes the
// invoices, expenses, books and free transactions once, and mt940File() and importFirmFile() build
// on it and are cached in the same way. Benchmarks that need this data fetch it before the clock
// starts or while it is paused, so building it is not measured. Invoice numbers and supplier names
// have to agree between the firm, the statements and the rules, or the matching finds little to
// do.
constexpr int kInvoices = 100000;
constexpr int kExpenses = 20000;
constexpr int kTransfers = 500;

// The six padded digits hold every index below kInvoices, so 42 gives RE-2025-000042. Documents
// and bank purposes both take their numbers from here; a second spelling elsewhere would stop them
// from matching.
std::string invoiceNumber(int i) { return fmt::format("RE-2025-{:06d}", i); }

// Every value follows from i, so each run sees the same invoice. Prices lie between 100.00 and
// 999.99: i = 1 gives 10037 cents, or 100.37. Dates cover 300 days from 1 January, up to 27
// October.
SalesDoc benchInvoice(int i) {
  SalesDoc d;
  d.id = "doc-" + std::to_string(i);
  d.type = DocType::invoice;
  d.status = DocStatus::open;
  d.number = invoiceNumber(i);
  d.date = LocalDateTime(Date{2025, 1, 1}.addDays(i % 300));
  d.finalizedAt = d.date;
  d.buyerName = "Kunde " + std::to_string(i % 5000);
  DocLine line;
  line.name = "Fliesenarbeiten";
  line.quantity = 1;
  line.price = Decimal(10000 + (i * 37) % 90000, 2);
  d.lines.push_back(line);
  return d;
}

Expense benchExpense(int i) {
  Expense e;
  e.id = "exp-" + std::to_string(i);
  e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
  e.documentNumber = "B" + std::to_string(700000 + i);
  e.date = LocalDateTime(Date{2025, 1, 1}.addDays(i % 300));
  e.lines.push_back(ExpenseLine{.net = Decimal(2000 + (i * 13) % 50000, 2)});
  // Two neighbouring expenses share a transfer: 0 and 1 belong to tr-0, 998 and 999 to tr-499. The
  // line has to be added before this block, because gross() is worked out from the lines.
  // kExpenses must stay at or above twice kTransfers for all transfers to exist.
  if (i < kTransfers * 2) {
    e.transferId = "tr-" + std::to_string(i / 2);
    e.transferPart = e.gross();
    e.transferPreparedAt = LocalDateTime(Date{2025, 10, 1});
  }
  return e;
}

struct Firm {
  std::vector<SalesDoc> docs;
  std::vector<Expense> expenses;
  std::vector<BankTransaction> txs;
  Books books;
};

// Free transactions: a third pays an invoice by number (written in several
// ways), some pay expenses or transfers, the rest names nothing known.
std::vector<BankTransaction> freeTransactions(const Firm& f, int count, unsigned seed) {
  // With a fixed seed the generator yields the same sequence on every platform, and taking
  // remainders avoids the library's distributions, which may differ. Adding or moving a rng() call
  // changes all the data after it.
  std::mt19937 rng(seed);
  std::vector<BankTransaction> out;
  const char* forms[] = {"Rechnung {} vom Januar", "RE {} danke", "{}", "Zahlung zu {} Kd 77"};
  for (int i = 0; i < count; ++i) {
    BankTransaction t;
    t.id = "tx-" + std::to_string(i);
    t.date = LocalDateTime(Date{2025, 10, 5}.addDays(i % 20));
    // Values 0 to 3 pay an invoice, 4 and 5 an expense, and 6 to 9 are unrelated standing orders,
    // so about 40, 20 and 40 per cent. The same invoice or expense can be drawn more than once.
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 4) {
      const SalesDoc& d = f.docs[rng() % f.docs.size()];
      t.amount = f.books.openOf(d);
      std::string number = *d.number;
      // Half of the payers write the number with spaces, such as RE 2025 000042, so the matcher
      // has to cope with both spellings.
      if (rng() % 2) std::replace(number.begin(), number.end(), '-', ' ');
      // The pattern is picked while running, so fmt::runtime is needed; fmt otherwise checks
      // format strings at compile time.
      t.purpose = fmt::format(fmt::runtime(forms[rng() % 4]), number);
      t.counterparty = d.buyerName;
    } else if (kind < 6) {
      const Expense& e = f.expenses[rng() % f.expenses.size()];
      t.amount = -e.gross();
      t.purpose = "Rechnung " + e.documentNumber;
      t.counterparty = e.supplierName;
    } else {
      // The cast to long comes before the subtraction because rng() is unsigned and would wrap
      // around below zero. Amounts run from -1000.00 to 999.99.
      t.amount = Decimal(static_cast<long>(rng() % 200000) - 100000, 2);
      t.purpose = "Dauerauftrag Vertrag " + std::to_string(rng() % 1000000) + " Müller & Söhne";
      t.counterparty = "Firma " + std::to_string(rng() % 2000);
    }
    out.push_back(std::move(t));
  }
  return out;
}

Firm& firm() {
  // The order matters: the books need the invoices, and the free transactions need the books for
  // the open amounts. The result is shared by all benchmarks through a plain reference, so a
  // change made by one would be seen by the next.
  static Firm f = [] {
    Firm f;
    for (int i = 0; i < kInvoices; ++i) f.docs.push_back(benchInvoice(i));
    for (int i = 0; i < kExpenses; ++i) f.expenses.push_back(benchExpense(i));
    f.books = Books(CompanySettings{}, f.docs);
    // Asks for each open amount once during the build; DoNotOptimize keeps the compiler from
    // dropping the unused results.
    for (const SalesDoc& d : f.docs) benchmark::DoNotOptimize(f.books.openOf(d));
    f.txs = freeTransactions(f, 10000, 7);
    return f;
  }();
  return f;
}

void BM_AutoMatching(benchmark::State& state) {
  Firm& f = firm();
  const TxRefs txs = refsOf(f.txs);
  const DocRefs docs = refsOf(f.docs);
  const ExpenseRefs expenses = refsOf(f.expenses);
  std::size_t found = 0;
  for (auto _ : state) {
    // A new matcher for each round means that whatever it prepares from the books is timed too.
    // The reference lists are made once, outside the loop. Every pass gets the full transaction
    // list, so found adds up three separate results.
    PaymentMatcher m(f.books, Decimal::parse("0.10"));
    found = m.autoMatchesTransfers(txs, expenses).size() + m.autoMatches(txs, docs).size() +
            m.autoMatchesExpenses(txs, expenses).size();
  }
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_AutoMatching)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Suggestions(benchmark::State& state) {
  Firm& f = firm();
  const TxRefs txs = refsOf(f.txs);
  const TxRefs some(txs.begin(), txs.begin() + 1000);
  const DocRefs docs = refsOf(f.docs);
  for (auto _ : state) {
    PaymentMatcher m(f.books);
    benchmark::DoNotOptimize(m.suggestions(some, docs));
  }
}
BENCHMARK(BM_Suggestions)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReversalPairs(benchmark::State& state) {
  std::mt19937 rng(3);
  std::vector<BankTransaction> txs(10000);
  for (std::size_t i = 0; i < txs.size(); ++i) {
    // Steps of 0.1 between -100.0 and 99.9 leave only 2,000 amounts for 10,000 bookings, about
    // five each, so opposite amounts are common and the pairing has many candidates to tell apart.
    txs[i].amount = Decimal(static_cast<long>(rng() % 2000) - 1000, 1);
    txs[i].counterparty = "Stadtwerke " + std::to_string(rng() % 50) + " GmbH";
    txs[i].date = LocalDateTime(Date{2025, 1, 1}.addDays(rng() % 365));
    txs[i].accountIban = "DE0" + std::to_string(rng() % 2);
  }
  const TxRefs refs = refsOf(txs);
  std::size_t pairs = 0;
  for (auto _ : state) pairs = reversalPairs(refs).size();
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_ReversalPairs)->Unit(benchmark::kMillisecond);

// Statements of 100 SEPA bookings each whose balances add up: a third pays
// an invoice exactly, a tenth goes to suppliers the rules know.
const std::string& mt940File() {
  static const std::string text = [] {
    const Firm& f = firm();
    std::string out;
    std::mt19937 rng(11);
    // The balance is in cents and runs on through all 300 statements, so the closing balance of
    // one is the opening balance of the next.
    long balance = 100000;
    for (int s = 0; s < 300; ++s) {
      const long opening = balance;
      std::string lines;
      for (int i = 0; i < 100; ++i) {
        const int n = s * 100 + i;
        long cents = static_cast<long>(rng() % 500000) - 100000;
        std::string party = "Kunde " + std::to_string(n % 5000) + " Baugesellschaft mbH";
        // 7 and 100,000 share no factor, so the 30,000 bookings name 30,000 different invoices; n
        // = 20,000 gives invoice 40,000.
        std::string number = invoiceNumber((n * 7) % kInvoices);
        // Multiples of three go first, so 21 pays its invoice although 21 % 10 is 1, while 1 and
        // 11 become supplier debits. The remaining bookings also name an invoice, but with a
        // random amount.
        if (n % 3 == 0) {
          const Decimal open =
              f.books.openOf(f.docs[static_cast<std::size_t>((n * 7) % kInvoices)]);
          cents = (open * 100).toInt64();
        } else if (n % 10 == 1) {
          cents = -static_cast<long>(500 + rng() % 20000);
          // Suppliers 1 to 19 are the ones named by the rules in importFirmFile.
          party = "Lieferant " + std::to_string(1 + n % 19) + " GmbH";
          number = "Abrechnung " + std::to_string(n);
        }
        balance += cents;
        const bool credit = cents >= 0;
        // The sign is carried by C or D, so the amount itself is written without one: -12345 cents
        // become D123,45.
        lines += fmt::format(":61:2510{:02d}10{:02d}{}{},{:02d}NTRFNONREF//B{:08d}\r\n", 1 + n % 28,
                             1 + n % 28, credit ? "C" : "D", std::labs(cents) / 100,
                             std::labs(cents) % 100, n);
        // The name is cut to the 27 characters of subfield ?32, so "Kunde 4999 Baugesellschaft
        // mbH" loses its "mbH". The split literals join before fmt reads them, which makes the
        // broken {:08d} whole again.
        lines += fmt::format(
            ":86:166?00GUTSCHR. UEBERWEISUNG?109310?20EREF+E2E{:010d}?21KREF+K{:08d}?22MREF+M{:0"
            "8d}?23SVWZ+{}?24 Kd {} Auftrag 2025/{}?25 vielen Dank?26 Gruss aus Koeln?30COBA"
            "DEFFXXX?31DE89370400440532013000?32{}?33 und Co KG?34992\r\n",
            n, n, n, number, n % 5000, n, party.substr(0, 27));
      }
      auto bal = [](long c) {
        return fmt::format("{}{},{:02d}", c < 0 ? "D" : "C", std::labs(c) / 100,
                           std::labs(c) % 100);
      };
      out += fmt::format(":20:STARTUMS{}\r\n:25:DE02120300000000202051\r\n:28C:{}/1\r\n", s, s + 1);
      // Date and currency go in behind the sign letter, turning C1000,00 into C251001EUR1000,00.
      out += ":60F:" + bal(opening).insert(1, "251001EUR") + "\r\n" + lines;
      out += ":62F:" + bal(balance).insert(1, "251031EUR") + "\r\n-\r\n";
    }
    return out;
  }();
  return text;
}

void BM_ParseMt940(benchmark::State& state) {
  const std::string& text = mt940File();
  std::size_t n = 0;
  for (auto _ : state) n = parseMt940(text).size();
  state.counters["bookings"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseMt940)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CamtTransactions(benchmark::State& state) {
  static const std::string doc = [] {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document "
        "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>1"
        "</MsgId></GrpHdr><Stmt><Id>1</Id><Acct><Id><IBAN>DE02120300000000202051</IBAN></Id>"
        "</Acct>";
    // The size decides when to stop, not a number of entries. Every third entry is a debit,
    // starting with i = 0, which is 10.00 on 1 October.
    for (int i = 0; out.size() < 10'000'000; ++i)
      out += fmt::format(
          "<Ntry><Amt Ccy=\"EUR\">{}.{:02d}</Amt><CdtDbtInd>{}</CdtDbtInd><Sts>BOOK</Sts>"
          "<BookgDt><Dt>2025-10-{:02d}</Dt></BookgDt><ValDt><Dt>2025-10-{:02d}</Dt></ValDt>"
          "<AcctSvcrRef>REF{:010d}</AcctSvcrRef><BkTxCd><Prtry><Cd>NTRF+166</Cd></Prtry></BkTxCd>"
          "<NtryDtls><TxDtls><Refs><EndToEndId>E2E{:010d}</EndToEndId></Refs><RltdPties><Dbtr>"
          "<Nm>Kunde {} Baugesellschaft mbH</Nm></Dbtr><DbtrAcct><Id><IBAN>DE893704004405320130"
          "00</IBAN></Id></DbtrAcct></RltdPties><RmtInf><Ustrd>{} Kd {} Auftrag 2025/{}</Ustrd>"
          "</RmtInf></TxDtls></NtryDtls><AddtlNtryInf>GUTSCHR. UEBERWEISUNG</AddtlNtryInf></Ntry>",
          10 + i % 5000, i % 100, i % 3 ? "CRDT" : "DBIT", 1 + i % 28, 1 + i % 28, i, i, i % 5000,
          invoiceNumber(i % kInvoices), i % 5000, i);
    return out + "</Stmt></BkToCstmrStmt></Document>";
  }();
  std::size_t n = 0;
  for (auto _ : state) n = fints::camtTransactions({doc}, {}).size();
  state.counters["entries"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(doc.size()) / 1e6;
}
BENCHMARK(BM_CamtTransactions)->Unit(benchmark::kMillisecond)->Iterations(5);

// Purpose texts made only of keywords ("SVWZ+" again and again), as a
// damaged or hostile statement may hold: reading stays linear in the size,
// so 8 MB take no more than about 8 times 1 MB (state.range(0) is the size).
std::string repeatedKeywords(std::size_t bytes) {
  std::string out;
  // Only whole keywords are added, so the length rounds up to a multiple of five: 35 bytes hold
  // seven, 36 would give eight.
  out.reserve(bytes);
  while (out.size() < bytes) out += "SVWZ+";
  return out;
}

void statementSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1'000'000)->Arg(8'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

void BM_SepaPurposeRepeatedKeywords(benchmark::State& state) {
  const std::string text = repeatedKeywords(static_cast<std::size_t>(state.range(0)));
  std::size_t n = 0;
  for (auto _ : state) n = fints::SepaPurpose::parse(text).entries().size();
  state.counters["keywords"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_SepaPurposeRepeatedKeywords)->Apply(statementSizes);

// An MT940 file of such bookings, each :86: field at the reader's limit of 64 KB.
void BM_Mt940RepeatedKeywords(benchmark::State& state) {
  const std::string field = ":86:" + repeatedKeywords(60'000) + "\r\n";
  std::string text =
      ":20:STARTUMS\r\n:25:DE02120300000000202051\r\n:28C:1/1\r\n:60F:C251001EUR0,00\r\n";
  // Each booking takes about 60 KB, so 1 MB holds 17 of them and 8 MB holds 134.
  int bookings = 0;
  for (; text.size() < static_cast<std::size_t>(state.range(0)); ++bookings)
    text += ":61:2510021002C1,00NTRFNONREF\r\n" + field;
  // Starting from 0,00, each booking credits 1,00, so the closing balance equals the number of
  // bookings.
  text += ":62F:C251031EUR" + std::to_string(bookings) + ",00\r\n-\r\n";
  std::size_t n = 0;
  for (auto _ : state) n = parseMt940(text).size();
  state.counters["bookings"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_Mt940RepeatedKeywords)->Apply(statementSizes);

// A camt.053 whose remittance lines hold such texts, through the FinTS reader.
void BM_CamtRepeatedKeywords(benchmark::State& state) {
  std::string entry =
      "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
      "<BookgDt><Dt>2025-10-02</Dt></BookgDt><ValDt><Dt>2025-10-02</Dt></ValDt>"
      "<NtryDtls><TxDtls><RmtInf>";
  // One entry carries 100 lines of seven keywords each, so the text is spread over many short
  // elements instead of one long field.
  for (int i = 0; i < 100; ++i) entry += "<Ustrd>" + repeatedKeywords(35) + "</Ustrd>";
  entry += "</RmtInf></TxDtls></NtryDtls></Ntry>";
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document "
      "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>1"
      "</MsgId></GrpHdr><Stmt><Id>1</Id><Acct><Id><IBAN>DE02120300000000202051</IBAN></Id>"
      "</Acct>";
  while (doc.size() < static_cast<std::size_t>(state.range(0))) doc += entry;
  doc += "</Stmt></BkToCstmrStmt></Document>";
  std::size_t n = 0;
  for (auto _ : state) n = fints::camtTransactions({doc}, {}).size();
  state.counters["entries"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(doc.size()) / 1e6;
}
BENCHMARK(BM_CamtRepeatedKeywords)->Apply(statementSizes);

const std::string& importFirmFile() {
  static const std::string path = [] {
    auto dir = std::filesystem::temp_directory_path() / "korvane_bank_bench";
    std::filesystem::create_directories(dir);
    const std::string p = (dir / "firm.db").string();
    // A file left by an earlier run is deleted, so the records go into an empty database.
    std::filesystem::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    CompanySettings company;
    company.name = "Muster Bau GmbH";
    for (int r = 0; r < 20; ++r)
      company.bankRules.push_back(
          BankRule{.name = "Regel " + std::to_string(r),
                   .counterpartyContains = "Lieferant " + std::to_string(r),
                   .direction = "out",
                   .kind = r % 2 ? AllocationKind::fee : AllocationKind::expense,
                   .expenseCategory = ExpenseCategory::phone,
                   .expenseTaxRate = Decimal(19)});
    // The space at the end keeps customers such as Kunde 170 from matching.
    company.bankRules[0].counterpartyContains = "Kunde 17 ";  // meets credits: books nothing
    db->transaction([&](mv::MervaskTransaction& t) {
      textStore("settings").record("company").put(mv::DatabaseClient(t), company.toJson());
      for (const SalesDoc& d : firm().docs)
        textStore("documents").record(d.id).put(mv::DatabaseClient(t), d.toJson());
      for (const Expense& e : firm().expenses)
        textStore("expenses").record(e.id).put(mv::DatabaseClient(t), e.toJson());
    });
    // The database is closed before the path is handed out, because BM_ImportBank copies the file
    // directly.
    db->close();
    return p;
  }();
  return path;
}

void BM_ImportBank(benchmark::State& state) {
  const std::vector<BankTransaction> bookings = parseMt940(mt940File());
  const std::string work = importFirmFile() + ".work";
  std::int64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The import changes the firm, so each round starts from a new copy; otherwise the second
    // would meet the bookings of the first. Copying, loading and the first books() call happen
    // while the clock is paused.
    std::filesystem::copy_file(importFirmFile(), work,
                               std::filesystem::copy_options::overwrite_existing);
    mv::DatabaseFactoryIo factory;
    auto store = Store::_load(factory.openDatabase(work));
    store->books();
    state.ResumeTiming();
    added = store->importBank(bookings);
    state.PauseTiming();
    state.counters["settled"] = static_cast<double>(
        std::count_if(store->bankTx.begin(), store->bankTx.end(),
                      [](const BankTransaction& t) { return !t.allocations.empty(); }));
    store->close();
    // The clock has to run again here, since the next round begins with PauseTiming, which expects
    // a running timer.
    state.ResumeTiming();
  }
  state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_ImportBank)->Unit(benchmark::kMillisecond)->Iterations(2);

// Argument 1: codes falling, 0: rising.
void BM_BankDirectory(benchmark::State& state) {
  constexpr int kBanks = 100000;
  std::string csv = "Nr.;BLZ;BIC;Institut;Ort;PIN/TAN-Zugang URL\n";
  for (int i = 0; i < kBanks; ++i) {
    // Both directions stay at eight digits: falling from 99,999,999 to 99,900,000, rising from
    // 10,000,000 to 10,099,999. Row count and code width are equal, so a difference in time comes
    // mainly from the order.
    const int code = state.range(0) ? 99'999'999 - i : 10'000'000 + i;
    csv += fmt::format("{};{};BIC{};Bank {};Ort;https://fints.bank{}.de/\n", i, code, i, i, i % 50);
  }
  for (auto _ : state) {
    const FintsDirectory d = FintsDirectory::parseCsv(csv);
    benchmark::DoNotOptimize(d.length());
  }
}
BENCHMARK(BM_BankDirectory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
