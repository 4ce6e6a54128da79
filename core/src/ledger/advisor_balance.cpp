#include "core/src/ledger/advisor_balance.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "^(konto|kto|kontonummer|sachkonto)\b" on a lower-cased, trimmed cell.
bool isAccountHeader(std::string_view cell) {
  for (std::string_view word : {"konto", "kto", "kontonummer", "sachkonto"})
    if (cell.starts_with(word) && (cell.size() == word.size() || !isWordChar(cell[word.size()])))
      return true;
  return false;
}

bool isShHeader(std::string_view cell) {
  return cell.starts_with("s/h") || cell.starts_with("sh") || cell.starts_with("soll/haben");
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string withoutSpace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// An amount text in German or plain form, with S/H or a trailing minus.
std::optional<Decimal> cellValue(std::string_view cell) {
  std::string t = withoutSpace(trimSpace(cell));
  for (std::size_t at; (at = t.find("€")) != std::string::npos;) t.erase(at, 3);
  if (!t.empty() && std::string_view("SHsh").find(t.back()) != std::string_view::npos) t.pop_back();
  if (t.empty()) return std::nullopt;
  bool negate = false;
  if (t.back() == '-') {
    t.pop_back();
    negate = true;
  }
  if (contains(t, ",")) {
    std::erase(t, '.');
    std::replace(t.begin(), t.end(), ',', '.');
  }
  if (t.starts_with('+')) t.erase(0, 1);
  Decimal value;
  if (t.empty() || t.find_first_of("eE") != std::string::npos || !Decimal::tryParse(t, value))
    return std::nullopt;
  return negate ? -value : value;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string fourDigits(std::string_view digits) {
  std::string s(digits);
  s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

const std::string kDebtors = "Debitoren";
const std::string kCreditors = "Kreditoren";

bool isOpeningAccount(std::string_view account) {
  return account == "9000" || account == "9008" || account == "9009";
}

}  // namespace

AdvisorBalanceImport parseAdvisorBalances(std::string_view bytes) {
  AdvisorBalanceImport out;
  const std::vector<std::string> lines = _listLines(bytes);
  if (lines.empty()) {
    out.skipped.push_back("Datei ist leer");
    return out;
  }
  char separator = ';';
  for (char candidate : {';', '\t', ','}) {
    const bool found =
        std::any_of(lines.begin(), lines.begin() + std::min<std::size_t>(10, lines.size()),
                    [&](std::string_view l) {
                      return contains(l, {&candidate, 1});
                    });
    if (found) {
      separator = candidate;
      break;
    }
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(lines.size());
  for (const std::string& l : lines) rows.push_back(_splitCsv(l, separator));

  std::optional<std::size_t> headerRow;
  for (std::size_t r = 0; r < rows.size() && !headerRow; ++r)
    for (const std::string& cell : rows[r])
      if (isAccountHeader(lowerText(trimSpace(cell)))) {
        headerRow = r;
        break;
      }
  if (!headerRow) {
    out.skipped.push_back("Keine Kopfzeile mit „Konto“ gefunden");
    return out;
  }
  const std::vector<std::string>& raw = rows[*headerRow];
  std::vector<std::string> header;
  for (const std::string& c : raw) header.push_back(lowerText(trimSpace(c)));
  std::optional<std::size_t> account, name, debit, credit, single, opening;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& h = header[i];
    if (!account && isAccountHeader(h)) account = i;
    if (!name && (contains(h, "bezeichnung") || contains(h, "beschriftung") || h == "name"))
      name = i;
    const bool saldo = contains(h, "saldo"), soll = contains(h, "soll"),
               haben = contains(h, "haben");
    if (saldo && soll) debit = i;
    if (saldo && haben) credit = i;
    if (saldo && !soll && !haben) single = i;
    if (!opening && (h.starts_with("eb") || contains(h, "eröffnung") || contains(h, "vortrag")))
      opening = i;
  }
  const bool twoColumns = !single && debit && credit;
  if (!single && !twoColumns) {
    out.skipped.push_back("Keine Spalte „Saldo“ (oder „Saldo Soll“/„Saldo Haben“) gefunden");
    return out;
  }
  auto shRightOf = [&](std::size_t i) {
    return i + 1 < header.size() && isShHeader(header[i + 1]);
  };
  auto shown = [&](std::size_t i) { return std::string(trimSpace(raw[i])); };
  std::string columns = "Konto: " + shown(*account);
  if (name) columns += ", Bezeichnung: " + shown(*name);
  if (single)
    columns += ", Saldo: " + shown(*single) + (shRightOf(*single) ? " mit S/H" : "");
  else
    columns += ", Saldo: " + shown(*debit) + " / " + shown(*credit);
  if (opening) columns += ", EB-Wert: " + shown(*opening) + (shRightOf(*opening) ? " mit S/H" : "");
  out.columns = std::move(columns);

  auto cellAt = [](const std::vector<std::string>& row, std::size_t i) -> const std::string* {
    return i < row.size() ? &row[i] : nullptr;
  };
  for (std::size_t r = *headerRow + 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const std::string n = std::to_string(r + 1);
    const std::string* accountCell = cellAt(row, *account);
    if (!accountCell) continue;
    const std::string number = withoutSpace(trimSpace(*accountCell));
    if (allDigits(number) && number.size() <= 9) {
      Decimal balance;
      if (twoColumns) {
        auto valueAt = [&](std::size_t i) {
          const std::string* c = cellAt(row, i);
          return c ? cellValue(*c).value_or(Decimal()).abs() : Decimal();
        };
        balance = valueAt(*debit) - valueAt(*credit);
      } else {
        const std::string* c = cellAt(row, *single);
        const std::optional<Decimal> value = c ? cellValue(*c) : std::nullopt;
        if (!value) {
          out.skipped.push_back("Zeile " + n + ": Konto " + number + " ohne lesbaren Saldo");
          continue;
        }
        std::string indicator;
        if (const std::string* sh = shRightOf(*single) ? cellAt(row, *single + 1) : nullptr)
          indicator = upperText(trimSpace(*sh));
        else if (const std::string cell = upperText(trimSpace(*c)); cell.ends_with('H'))
          indicator = "H";
        else if (cell.ends_with('S'))
          indicator = "S";
        balance = indicator == "H" ? -value->abs() : indicator == "S" ? value->abs() : *value;
      }
      const std::string* nameCell = name ? cellAt(row, *name) : nullptr;
      out.balances.push_back({.account = fourDigits(number),
                              .name = nameCell ? std::string(trimSpace(*nameCell)) : "",
                              .balance = balance});
      continue;
    }
    if (number.empty()) continue;
    std::string joined;
    for (const std::string& c : row) joined += (joined.empty() ? "" : " ") + c;
    const std::string lower = lowerText(joined);
    if (contains(lower, "summe") || contains(lower, "gesamt") || contains(lower, "klasse"))
      continue;
    std::string first;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, row.size()); ++i)
      first += (i ? " " : "") + row[i];
    out.skipped.push_back("Zeile " + n + ": " + first);
  }
  return out;
}

std::vector<BalanceDifference> compareBalances(const std::vector<SusaRow>& rows,
                                               const std::vector<AdvisorBalance>& balances,
                                               const AccountChart& chart, bool collectPersonal) {
  struct Side {
    Decimal sum;
    std::string name;
  };
  auto keyOf = [&](AccountKind kind, const std::string& account) -> const std::string& {
    if (collectPersonal && kind == AccountKind::debtor) return kDebtors;
    if (collectPersonal && kind == AccountKind::creditor) return kCreditors;
    return account;
  };
  std::vector<std::string> keys;
  std::unordered_map<std::string, Side> own, advisor;
  for (const SusaRow& r : rows) {
    const std::string& key = keyOf(r.kind, r.konto);
    auto [it, fresh] = own.try_emplace(key);
    if (fresh) keys.push_back(key);
    it->second.sum = it->second.sum + r.balance();
    it->second.name = key == r.konto ? r.bezeichnung : key;
  }
  for (const AdvisorBalance& b : balances) {
    const LedgerAccount account = chart.resolve(b.account);
    const std::string& key = keyOf(account.kind, b.account);
    auto [it, fresh] = advisor.try_emplace(key);
    if (fresh && !own.count(key)) keys.push_back(key);
    it->second.sum = it->second.sum + b.balance;
    it->second.name = key == b.account ? (b.name.empty() ? account.name : b.name) : key;
  }
  std::vector<BalanceDifference> out;
  for (const std::string& key : keys) {
    auto o = own.find(key), a = advisor.find(key);
    const Decimal mine = o == own.end() ? Decimal() : o->second.sum;
    const Decimal theirs = a == advisor.end() ? Decimal() : a->second.sum;
    if ((mine - theirs).abs() <= Decimal::parse("0.01")) continue;
    out.push_back({.account = key,
                   .name = o != own.end() ? o->second.name : a->second.name,
                   .own = mine,
                   .advisor = theirs});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BalanceDifference& x, const BalanceDifference& y) {
                     const auto a = accountInteger(x.account), b = accountInteger(y.account);
                     if (a && b) return *a < *b;
                     return x.account < y.account;
                   });
  return out;
}

std::vector<ManualBooking> openingBookingsFrom(const std::vector<AdvisorBalance>& balances,
                                               const Date& date, const AccountChart& chart,
                                               const std::string& user) {
  std::vector<ManualBooking> out;
  for (const AdvisorBalance& b : balances) {
    const LedgerAccount account = chart.resolve(b.account);
    if (!isBalanceSheet(account.kind) || isOpeningAccount(b.account) || b.balance.isZero())
      continue;
    const std::string opening = account.kind == AccountKind::debtor     ? "9008"
                                : account.kind == AccountKind::creditor ? "9009"
                                                                        : "9000";
    const bool debit = b.balance.sign() > 0;
    ManualBooking m{.date = date,
                    .account = debit ? b.account : opening,
                    .counter = debit ? opening : b.account,
                    .amount = b.balance.abs(),
                    .text = "Saldovortrag " + (b.name.empty() ? account.name : b.name),
                    .document = "EB",
                    .kind = ManualBookingKind::opening,
                    .user = user};
    out.push_back(std::move(m));
  }
  return out;
}

Decimal openingDifference(const std::vector<ManualBooking>& bookings) {
  Decimal sum;
  for (const ManualBooking& m : bookings) {
    if (isOpeningAccount(m.account)) sum = sum + m.amount;
    if (isOpeningAccount(m.counter)) sum = sum - m.amount;
  }
  return sum;
}

}  // namespace korvane
