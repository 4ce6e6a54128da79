// Baseline: reading and writing the master data when the firm's data opens:
// 10,000 contacts, 100,000 expenses and 100,000 bank transactions.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <vector>

#include "core/src/model/bank_transaction.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"

namespace {

using namespace korvane;

ContactRecord makeContact(int i) {
  ContactRecord c{.number = fmt::format("{}", 10000 + i),
                  .name = fmt::format("Kunde {} Müller GmbH", i),
                  .street = fmt::format("Hauptstraße {}", i % 90),
                  .postcode = "10115",
                  .city = "Berlin",
                  .email = fmt::format("info@kunde{}.de", i),
                  .paymentDays = 14,
                  .defaultTaxKey = TaxKey::standard19,
                  .debtorAccount = fmt::format("{}", 10000 + i)};
  c.addresses = {{.kind = AddressKind::delivery, .street = "Lagerweg 1", .city = "Potsdam"},
                 {.kind = AddressKind::postal, .street = "Postfach 12", .city = "Berlin"}};
  c.persons = {{.firstName = "Anna", .lastName = "Meier", .isPrimary = true},
               {.firstName = "Bernd", .lastName = "Schulz"}};
  return c;
}

Expense makeExpense(int i) {
  Expense e{.date = LocalDateTime(Date{2025, 1 + i % 12, 1 + i % 28}),
            .supplierName = fmt::format("Baustoffhandel {}", i % 300),
            .documentNumber = fmt::format("ER-{}", i)};
  e.lines = {{.net = Decimal(10000 + i % 9000, 2), .category = ExpenseCategory::material},
             {.net = Decimal(2500 + i % 100, 2), .taxRate = 7, .category = ExpenseCategory::fuel}};
  e.payments = {Payment{.date = e.date.addDays(7), .amount = e.gross()}};
  return e;
}

BankTransaction makeTransaction(int i) {
  BankTransaction t{.date = LocalDateTime(Date{2025, 1 + i % 12, 1 + i % 28}),
                    .amount = Decimal(-(1000 + i % 50000), 2),
                    .counterparty = fmt::format("Baustoffhandel {}", i % 300),
                    .counterpartyIban = "DE02120300000000202051",
                    .purpose = fmt::format("ER-{} Kd 4711", i),
                    .accountIban = "DE89370400440532013000"};
  t.allocations = {
      {.kind = AllocationKind::expense, .amount = t.amount, .expenseId = fmt::format("e{}", i)}};
  return t;
}

template <typename T, typename Make>
std::vector<Json> maps(int n, Make make) {
  std::vector<Json> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back(make(i).toJson());
  return out;
}

template <typename T>
void readAll(benchmark::State& state, const std::vector<Json>& all) {
  for (auto _ : state) {
    std::vector<T> read;
    read.reserve(all.size());
    for (const Json& j : all) read.push_back(T::fromJson(j));
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

template <typename T>
void writeAll(benchmark::State& state, const std::vector<Json>& all) {
  std::vector<T> records;
  for (const Json& j : all) records.push_back(T::fromJson(j));
  for (auto _ : state) {
    for (const T& r : records) benchmark::DoNotOptimize(r.toJson());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}

const std::vector<Json>& contactMaps() {
  static const auto all = maps<ContactRecord>(10'000, makeContact);
  return all;
}
const std::vector<Json>& expenseMaps() {
  static const auto all = maps<Expense>(100'000, makeExpense);
  return all;
}
const std::vector<Json>& transactionMaps() {
  static const auto all = maps<BankTransaction>(100'000, makeTransaction);
  return all;
}

void BM_ContactsFromJson(benchmark::State& s) { readAll<ContactRecord>(s, contactMaps()); }
void BM_ContactsToJson(benchmark::State& s) { writeAll<ContactRecord>(s, contactMaps()); }
void BM_ExpensesFromJson(benchmark::State& s) { readAll<Expense>(s, expenseMaps()); }
void BM_ExpensesToJson(benchmark::State& s) { writeAll<Expense>(s, expenseMaps()); }
void BM_BankTransactionsFromJson(benchmark::State& s) {
  readAll<BankTransaction>(s, transactionMaps());
}
void BM_BankTransactionsToJson(benchmark::State& s) {
  writeAll<BankTransaction>(s, transactionMaps());
}

BENCHMARK(BM_ContactsFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactsToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankTransactionsFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankTransactionsToJson)->Unit(benchmark::kMillisecond);

}  // namespace
