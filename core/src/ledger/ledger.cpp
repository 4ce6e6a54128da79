#include "core/src/ledger/ledger.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/src/base/money.h"

namespace korvane {
namespace {

// Uncommitted bookings follow the committed ones of their day.
constexpr std::int64_t kNoNumber = std::int64_t{1} << 40;

bool isOpeningAccount(std::string_view n) { return n == "9000" || n == "9008" || n == "9009"; }

// Integers by value, then the other numbers by text: the order of the rows.
bool accountLess(const std::string& a, const std::string& b) {
  auto x = accountInteger(a);
  auto y = accountInteger(b);
  if (x && y) return *x != *y ? *x < *y : a < b;
  if (x || y) return x.has_value();
  return a < b;
}

// What the automatic VAT needs of an account: its kind and rate, without
// copying a transient account for every booking.
struct RateOf {
  AccountKind kind;
  const std::optional<Decimal>* rate;
};

const std::optional<Decimal> kNoRate;

RateOf rateOf(const AccountChart& chart, const std::string& number) {
  if (const LedgerAccount* a = chart[number]) return {a->kind, &a->vatRate};
  return {accountKindOf(number, chart.chart()), &kNoRate};
}

bool isResult(AccountKind k) { return k == AccountKind::revenue || k == AccountKind::expense; }

// One posting in the ledger's own form: accounts by number, the amount on
// one side.
struct Leg {
  std::string konto;
  std::string gegenkonto;
  Decimal value;  // above zero
  bool debit;
};

// The legs of one booking as `expand` orders them.
std::vector<Leg> legsOf(const DatevBooking& b, const AccountChart& chart) {
  const std::string account = normalizeAccountNumber(b.account);
  const std::string counter = normalizeAccountNumber(b.counter);
  std::optional<Decimal> tax = b.tax;
  std::optional<std::string> taxAccount = b.taxAccount;
  bool onCounter = b.taxOnCounter;
  if (!tax) {
    const RateOf a = rateOf(chart, account);
    const RateOf c = rateOf(chart, counter);
    const RateOf* side = nullptr;
    if (*a.rate && isResult(a.kind) && !*c.rate) {
      side = &a;
      onCounter = false;
    } else if (*c.rate && isResult(c.kind) && !*a.rate) {
      side = &c;
      onCounter = true;
    }
    if (side && (*side->rate)->sign() > 0) {
      const Decimal& r = **side->rate;
      tax = roundHalfUp(exactOrCut(b.amount * r, r + 100));
      taxAccount = vatAccountFor(chart.chart(), r, side->kind != AccountKind::revenue);
    }
  }
  Decimal t = tax && taxAccount ? *tax : Decimal();
  std::vector<Leg> legs;
  legs.reserve(t.isZero() ? 2 : 3);
  auto post = [&](const std::string& konto, const std::string& gegen, const Decimal& value,
                  bool isDebit) {
    if (value.isZero()) return;
    legs.push_back({konto, gegen, value.abs(), isDebit != value.isNegative()});
  };
  post(account, counter, onCounter ? b.amount : b.amount - t, b.debit);
  post(counter, account, onCounter ? b.amount - t : b.amount, !b.debit);
  if (!t.isZero())
    post(normalizeAccountNumber(*taxAccount), onCounter ? account : counter, t,
         onCounter ? !b.debit : b.debit);
  if (b.rcTax && !b.rcTax->isZero()) {
    auto [in, out] = reverseChargeAccounts(chart.chart());
    post(in, out, *b.rcTax, true);
    post(out, in, *b.rcTax, false);
  }
  return legs;
}

LedgerPosting postingOf(const LedgerBooking& lb, const std::string& konto,
                        const std::string& gegenkonto, const Decimal& value, bool debit) {
  const DatevBooking& b = lb.booking;
  return LedgerPosting{.nr = lb.nr,
                       .date = b.date,
                       .konto = konto,
                       .gegenkonto = gegenkonto,
                       .beleg = b.document,
                       .text = b.text,
                       .soll = debit ? value : Decimal(),
                       .haben = debit ? Decimal() : value,
                       .kost = b.kost,
                       .kost2 = b.kost2,
                       .preview = lb.preview};
}

// Sums of a stretch of days on one account: debit and credit of committed
// traffic, uncommitted traffic and opening postings, and their counts.
enum Part { committed = 0, pending = 1, openingPart = 2 };

struct Sums {
  std::array<Decimal, 6> v{};  // part * 2 + (0 debit, 1 credit)
  std::array<std::int64_t, 3> n{};

  void add(const Sums& o) {
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += o.v[i];
    for (std::size_t i = 0; i < n.size(); ++i) n[i] += o.n[i];
  }
  void subtract(const Sums& o) {
    for (std::size_t i = 0; i < v.size(); ++i) v[i] -= o.v[i];
    for (std::size_t i = 0; i < n.size(); ++i) n[i] -= o.n[i];
  }
  bool empty() const { return n[0] == 0 && n[1] == 0 && n[2] == 0; }
  Decimal debit(bool withPreview) const { return withPreview ? v[0] + v[2] : v[0]; }
  Decimal credit(bool withPreview) const { return withPreview ? v[1] + v[3] : v[1]; }
  std::int64_t traffic(bool withPreview) const { return withPreview ? n[0] + n[1] : n[0]; }
  Decimal openingBalance() const { return v[4] - v[5]; }
  Decimal allBalance() const { return v[0] + v[2] + v[4] - v[1] - v[3] - v[5]; }
};

}  // namespace

bool LedgerPosting::opening() const {
  return isOpeningAccount(konto) || isOpeningAccount(gegenkonto);
}

Decimal AccountSheet::debit() const {
  Decimal s;
  for (const auto& [p, balance] : rows) s += p.soll;
  return s;
}

Decimal AccountSheet::credit() const {
  Decimal s;
  for (const auto& [p, balance] : rows) s += p.haben;
  return s;
}

std::vector<LedgerPosting> expand(const DatevBooking& booking, const AccountChart& chart,
                                  std::optional<std::int64_t> nr, bool preview) {
  const LedgerBooking lb{.nr = nr, .booking = booking, .preview = preview};
  std::vector<LedgerPosting> out;
  for (const Leg& l : legsOf(booking, chart))
    out.push_back(postingOf(lb, l.konto, l.gegenkonto, l.value, l.debit));
  return out;
}

// ---- the index ----

struct Ledger::Impl {
  using AccountId = std::uint32_t;

  // The place of a booking in ledger order.
  struct Key {
    std::int64_t day;
    std::int64_t nr;
    LedgerSource source;
    const std::string* record;  // interned; compared by text
    std::uint32_t index;
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.day != b.day) return a.day < b.day;
      if (a.nr != b.nr) return a.nr < b.nr;
      if (a.source != b.source) return a.source < b.source;
      if (a.record != b.record) {
        int c = a.record->compare(*b.record);
        if (c != 0) return c < 0;
      }
      return a.index < b.index;
    }
  };
  struct StoredLeg {
    AccountId konto;
    AccountId gegenkonto;
    Decimal value;
    bool debit;
    bool opening;
  };
  struct Entry {
    LedgerBooking booking;
    std::vector<StoredLeg> legs;
  };
  using Entries = std::map<Key, Entry, KeyLess>;

  // A posting on an account: its booking's key and the leg's place.
  struct Ref {
    const Key* key;
    std::uint32_t leg;
  };
  struct RefLess {
    bool operator()(const Ref& a, const Ref& b) const {
      if (a.key != b.key) {
        KeyLess less;
        if (less(*a.key, *b.key)) return true;
        if (less(*b.key, *a.key)) return false;
      }
      return a.leg < b.leg;
    }
  };

  struct Account {
    std::string number;
    std::string name;
    AccountKind kind = AccountKind::expense;
    std::vector<std::pair<std::int64_t, Sums>> days;  // ascending
    // cum[i]: the sums of days[0..i); valid below `validUpTo`.
    mutable std::vector<Sums> cum{Sums{}};
    mutable std::size_t validUpTo = 1;
    std::set<Ref, RefLess> postings;

    void touched(std::size_t i) { validUpTo = std::min(validUpTo, i + 1); }
    const Sums& before(std::int64_t day) const {
      auto it = std::lower_bound(days.begin(), days.end(), day,
                                 [](const auto& d, std::int64_t x) { return d.first < x; });
      const auto i = static_cast<std::size_t>(it - days.begin());
      if (validUpTo <= i) {
        cum.resize(days.size() + 1);
        for (std::size_t k = validUpTo; k <= i; ++k) {
          cum[k] = cum[k - 1];
          cum[k].add(days[k - 1].second);
        }
        validUpTo = i + 1;
      }
      return cum[i];
    }
    // Days `from` to `to`, both included.
    Sums range(std::int64_t from, std::int64_t to) const {
      if (to < from) return Sums{};
      Sums s = before(to + 1);
      s.subtract(before(from));
      return s;
    }
  };

  AccountChart chart;
  int fiscalYearStartMonth;
  Entries entries;
  std::vector<Account> accounts;
  std::unordered_map<std::string, AccountId> accountIds;
  std::unordered_map<std::string, std::vector<Key>> records;  // by source tag and id
  std::map<std::int64_t, std::int64_t> openingDays;           // opening postings per day
  std::size_t postingCount = 0;
  mutable std::optional<std::vector<LedgerBooking>> bookingList;
  mutable std::optional<std::vector<LedgerPosting>> postingList;

  Impl(AccountChart c, int fy) : chart(std::move(c)), fiscalYearStartMonth(fy) {}

  static const std::string& noRecord() {
    static const std::string empty;
    return empty;
  }

  AccountId idOf(const std::string& number) {
    auto [it, fresh] = accountIds.try_emplace(number, static_cast<AccountId>(accounts.size()));
    if (fresh) {
      Account& a = accounts.emplace_back();
      a.number = number;
      describe(a);
    }
    return it->second;
  }
  void describe(Account& a) const {
    if (const LedgerAccount* known = chart[a.number]) {
      a.name = known->name;
      a.kind = known->kind;
    } else {
      a.name = "(Konto " + a.number + ")";
      a.kind = accountKindOf(a.number, chart.chart());
    }
  }

  void changed() {
    bookingList.reset();
    postingList.reset();
  }

  void insert(const Key& key, LedgerBooking booking) {
    std::vector<Leg> legs = legsOf(booking.booking, chart);
    auto [it, fresh] = entries.try_emplace(key);
    Entry& e = it->second;
    e.booking = std::move(booking);
    const std::int64_t day = e.booking.booking.date.days();
    const Part part = e.booking.preview ? pending : committed;
    e.legs.reserve(legs.size());
    for (Leg& l : legs) {
      const bool opening = isOpeningAccount(l.konto) || isOpeningAccount(l.gegenkonto);
      const AccountId konto = idOf(l.konto);
      const AccountId gegen = idOf(l.gegenkonto);
      StoredLeg& s =
          e.legs.emplace_back(StoredLeg{konto, gegen, std::move(l.value), l.debit, opening});
      apply(accounts[konto], day, s, opening ? openingPart : part, true);
      accounts[konto].postings.insert(
          Ref{&it->first, static_cast<std::uint32_t>(e.legs.size() - 1)});
      if (opening) ++openingDays[day];
      ++postingCount;
    }
  }

  void erase(Entries::iterator it) {
    Entry& e = it->second;
    const std::int64_t day = e.booking.booking.date.days();
    const Part part = e.booking.preview ? pending : committed;
    for (std::uint32_t i = 0; i < e.legs.size(); ++i) {
      const StoredLeg& s = e.legs[i];
      Account& a = accounts[s.konto];
      apply(a, day, s, s.opening ? openingPart : part, false);
      a.postings.erase(Ref{&it->first, i});
      if (s.opening) {
        auto o = openingDays.find(day);
        if (--o->second == 0) openingDays.erase(o);
      }
      --postingCount;
    }
    entries.erase(it);
  }

  static void apply(Account& a, std::int64_t day, const StoredLeg& s, Part part, bool add) {
    auto it = std::lower_bound(a.days.begin(), a.days.end(), day,
                               [](const auto& d, std::int64_t x) { return d.first < x; });
    if (it == a.days.end() || it->first != day) it = a.days.insert(it, {day, Sums{}});
    const auto i = static_cast<std::size_t>(it - a.days.begin());
    Sums& sums = it->second;
    Decimal& v = sums.v[static_cast<std::size_t>(part) * 2 + (s.debit ? 0 : 1)];
    if (add) {
      v += s.value;
      ++sums.n[part];
    } else {
      v -= s.value;
      --sums.n[part];
    }
    a.touched(i);
    if (sums.empty()) a.days.erase(it);
  }

  const Account* find(std::string_view number) const {
    auto it = accountIds.find(normalizeAccountNumber(number));
    return it == accountIds.end() ? nullptr : &accounts[it->second];
  }

  bool hasOpening(std::int64_t from, std::int64_t toExclusive) const {
    auto it = openingDays.lower_bound(from);
    return it != openingDays.end() && it->first < toExclusive;
  }

  static Date nextYear(const Date& start) { return Date{start.year + 1, start.month, 1}; }

  // The opening balance of one account in the year that begins on `start`;
  // `withOpenings` says whether the year has opening postings.
  Decimal openingOf(const Account& a, const Date& start, bool withOpenings) const {
    if (withOpenings) return a.range(start.days(), nextYear(start).days() - 1).openingBalance();
    if (!isBalanceSheet(a.kind)) return Decimal();
    return a.before(start.days()).allBalance();
  }
  bool withOpenings(const Date& start) const {
    return hasOpening(start.days(), nextYear(start).days());
  }

  Date yearStart(const Date& d) const {
    const int m = fiscalYearStartMonth;
    return d.month >= m ? Date{d.year, m, 1} : Date{d.year - 1, m, 1};
  }
};

// ---- construction ----

Ledger::Ledger(AccountChart chart, int fiscalYearStartMonth)
    : impl_(std::make_unique<Impl>(std::move(chart), fiscalYearStartMonth)) {}

Ledger::Ledger(AccountChart chart, const std::vector<LedgerBooking>& bookings,
               int fiscalYearStartMonth)
    : Ledger(std::move(chart), fiscalYearStartMonth) {
  const std::string* none = &Impl::noRecord();
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    const LedgerBooking& b = bookings[i];
    impl_->insert(Impl::Key{b.booking.date.days(), b.nr.value_or(kNoNumber), LedgerSource::list,
                            none, static_cast<std::uint32_t>(i)},
                  b);
  }
}

Ledger Ledger::from(AccountChart chart, std::span<const JournalBatch> batches,
                    const std::vector<DatevBooking>& pending, int fiscalYearStartMonth) {
  std::vector<LedgerBooking> bookings;
  for (const JournalBatch& batch : batches)
    for (const JournalEntry& e : batch.entries)
      bookings.push_back({.nr = e.nr, .booking = e.booking(), .preview = false});
  for (const DatevBooking& b : pending) bookings.push_back({.booking = b, .preview = true});
  return Ledger(std::move(chart), bookings, fiscalYearStartMonth);
}

Ledger::Ledger(Ledger&&) noexcept = default;
Ledger& Ledger::operator=(Ledger&&) noexcept = default;
Ledger::~Ledger() = default;

const AccountChart& Ledger::chart() const { return impl_->chart; }
int Ledger::fiscalYearStartMonth() const { return impl_->fiscalYearStartMonth; }
std::size_t Ledger::postingCount() const { return impl_->postingCount; }

const std::vector<LedgerBooking>& Ledger::bookings() const {
  if (!impl_->bookingList) {
    std::vector<LedgerBooking> out;
    out.reserve(impl_->entries.size());
    for (const auto& [key, e] : impl_->entries) out.push_back(e.booking);
    impl_->bookingList = std::move(out);
  }
  return *impl_->bookingList;
}

namespace {
// The first place of a day: below every number, so the record is never read.
template <class Key>
Key dayStart(std::int64_t day) {
  return Key{day, std::numeric_limits<std::int64_t>::min(), LedgerSource::list, nullptr, 0};
}
}  // namespace

std::vector<const LedgerBooking*> Ledger::bookingsIn(const Date& from, const Date& to) const {
  std::vector<const LedgerBooking*> out;
  const auto& entries = impl_->entries;
  const auto end = entries.lower_bound(dayStart<Impl::Key>(to.days() + 1));
  for (auto it = entries.lower_bound(dayStart<Impl::Key>(from.days())); it != end; ++it)
    out.push_back(&it->second.booking);
  return out;
}

std::vector<int> Ledger::bookingYears() const {
  std::vector<int> out;
  const auto& entries = impl_->entries;
  for (auto it = entries.begin(); it != entries.end();) {
    const int year = it->second.booking.booking.date.year;
    out.push_back(year);
    it = entries.lower_bound(dayStart<Impl::Key>(Date{year + 1, 1, 1}.days()));
  }
  return out;
}

const std::vector<LedgerPosting>& Ledger::postings() const {
  if (!impl_->postingList) {
    std::vector<LedgerPosting> out;
    out.reserve(impl_->postingCount);
    for (const auto& [key, e] : impl_->entries)
      for (const Impl::StoredLeg& l : e.legs)
        out.push_back(postingOf(e.booking, impl_->accounts[l.konto].number,
                                impl_->accounts[l.gegenkonto].number, l.value, l.debit));
    impl_->postingList = std::move(out);
  }
  return *impl_->postingList;
}

// ---- kept up to date ----

void Ledger::setRecord(LedgerSource source, const std::string& id,
                       const std::vector<DatevBooking>& bookings) {
  Impl& x = *impl_;
  std::string tag(1, static_cast<char>('0' + static_cast<int>(source)));
  tag += id;
  auto it = x.records.find(tag);
  if (it != x.records.end()) {
    for (const Impl::Key& k : it->second) x.erase(x.entries.find(k));
    it->second.clear();
  }
  x.changed();
  if (bookings.empty()) {
    if (it != x.records.end()) x.records.erase(it);
    return;
  }
  if (it == x.records.end()) it = x.records.emplace(std::move(tag), std::vector<Impl::Key>{}).first;
  std::vector<Impl::Key>& keys = it->second;
  keys.reserve(bookings.size());
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    const Impl::Key key{bookings[i].date.days(), kNoNumber, source, &it->first,
                        static_cast<std::uint32_t>(i)};
    x.insert(key, LedgerBooking{.booking = bookings[i], .preview = true});
    keys.push_back(key);
  }
}

void Ledger::setChart(AccountChart chart) {
  impl_->chart = std::move(chart);
  for (Impl::Account& a : impl_->accounts) impl_->describe(a);
}

// ---- queries ----

Date Ledger::fiscalYearStart(const Date& date) const { return impl_->yearStart(date); }

std::map<std::string, Decimal> Ledger::openingBalances(const Date& start) const {
  const Impl& x = *impl_;
  const bool withOpenings = x.withOpenings(start);
  std::map<std::string, Decimal> out;
  for (const Impl::Account& a : x.accounts) {
    Decimal b = x.openingOf(a, start, withOpenings);
    if (!b.isZero()) out.emplace(a.number, std::move(b));
  }
  return out;
}

Decimal Ledger::carriedResult(const Date& start) const {
  const Impl& x = *impl_;
  if (x.withOpenings(start)) return Decimal();
  Decimal result;
  for (const Impl::Account& a : x.accounts)
    if (a.kind == AccountKind::revenue || a.kind == AccountKind::expense)
      result -= a.before(start.days()).allBalance();
  return result;
}

std::vector<SusaRow> Ledger::trialBalance(const Date& from, const Date& to,
                                          bool withPreview) const {
  const Impl& x = *impl_;
  const Date start = x.yearStart(from);
  const bool withOpenings = x.withOpenings(start);
  std::vector<SusaRow> rows;
  for (const Impl::Account& a : x.accounts) {
    Decimal eb = x.openingOf(a, start, withOpenings);
    const Sums year = a.range(start.days(), to.days());
    if (eb.isZero() && year.traffic(withPreview) == 0) continue;
    const Sums period = a.range(from.days(), to.days());
    rows.push_back(SusaRow{.konto = a.number,
                           .bezeichnung = a.name,
                           .kind = a.kind,
                           .eb = std::move(eb),
                           .sollZeitraum = period.debit(withPreview),
                           .habenZeitraum = period.credit(withPreview),
                           .sollKumuliert = year.debit(withPreview),
                           .habenKumuliert = year.credit(withPreview),
                           .vorschau = withPreview && year.n[pending] > 0});
  }
  std::sort(rows.begin(), rows.end(),
            [](const SusaRow& a, const SusaRow& b) { return accountLess(a.konto, b.konto); });
  return rows;
}

std::vector<SusaRow> Ledger::shownTrialBalance(const Date& from, const Date& to,
                                               bool withPreview) const {
  std::vector<SusaRow> rows = trialBalance(from, to, withPreview);
  Decimal carried = carriedResult(impl_->yearStart(from));
  if (!carried.isZero())
    rows.push_back(SusaRow{.konto = "",
                           .bezeichnung = std::string(kCarriedResultRow),
                           .kind = AccountKind::equity,
                           .eb = -carried});  // a profit stands on the credit side
  return rows;
}

AccountSheet Ledger::sheet(std::string_view account, const Date& from, const Date& to,
                           bool withPreview) const {
  const Impl& x = *impl_;
  const std::string number = normalizeAccountNumber(account);
  AccountSheet s;
  s.account = x.chart.resolve(number);
  const Impl::Account* a = x.find(number);
  if (!a) return s;
  const Date start = x.yearStart(from);
  s.anfang = x.openingOf(*a, start, x.withOpenings(start));
  const Sums before = a->range(start.days(), from.days() - 1);
  s.anfang += before.debit(withPreview) - before.credit(withPreview);
  Decimal running = s.anfang;
  const Impl::Key probe{from.days(), std::numeric_limits<std::int64_t>::min(), LedgerSource::list,
                        &Impl::noRecord(), 0};
  const std::int64_t last = to.days();
  for (auto it = a->postings.lower_bound(Impl::Ref{&probe, 0});
       it != a->postings.end() && it->key->day <= last; ++it) {
    const Impl::Entry& e = x.entries.find(*it->key)->second;
    const Impl::StoredLeg& l = e.legs[it->leg];
    if (l.opening || (e.booking.preview && !withPreview)) continue;
    LedgerPosting p =
        postingOf(e.booking, a->number, x.accounts[l.gegenkonto].number, l.value, l.debit);
    running += p.soll - p.haben;
    s.rows.emplace_back(std::move(p), running);
  }
  return s;
}

Decimal Ledger::balanceAt(std::string_view account, const Date& date) const {
  const Impl& x = *impl_;
  const Impl::Account* a = x.find(account);
  if (!a) return Decimal();
  const Date start = x.yearStart(date);
  const Sums year = a->range(start.days(), date.days());
  return x.openingOf(*a, start, x.withOpenings(start)) + year.debit(true) - year.credit(true);
}

// ---- CSV ----

std::string trialBalanceCsv(const std::vector<SusaRow>& rows) {
  auto amount = [](const Decimal& v) {
    std::string s = v.toFixed(2);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
  };
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  std::string out =
      "Konto;Bezeichnung;EB-Wert;S/H;Soll Zeitraum;Haben Zeitraum;Soll kumuliert;Haben "
      "kumuliert;Saldo;S/H\r\n";
  for (const SusaRow& r : rows) {
    const Decimal balance = r.balance();
    out += r.konto + ";" + quoted(r.bezeichnung) + ";" + amount(r.eb.abs()) + ";" +
           (r.eb.isNegative() ? "H" : "S") + ";" + amount(r.sollZeitraum) + ";" +
           amount(r.habenZeitraum) + ";" + amount(r.sollKumuliert) + ";" +
           amount(r.habenKumuliert) + ";" + amount(balance.abs()) + ";" +
           (balance.isNegative() ? "H" : "S") + "\r\n";
  }
  return out;
}

}  // namespace korvane
