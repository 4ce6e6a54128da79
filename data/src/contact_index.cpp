#include "data/src/contact_index.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/src/base/errors.h"
#include "core/src/base/text_case.h"
#include "core/src/ledger/ledger_accounts.h"
#include "data/src/store.h"

namespace korvane {

namespace {

struct Range {
  std::int64_t from;
  std::int64_t to;
  std::int64_t collective;  // never a contact's
};
constexpr Range kDebtors{10000, 69999, 69999};
constexpr Range kCreditors{70000, 99999, 99999};

bool inRange(std::optional<std::int64_t> n, const Range& r) {
  return n && *n >= r.from && *n <= r.to && *n != r.collective;
}

bool lacks(const ContactRecord& c) {
  return (c.role != ContactRole::supplier && c.debtorAccount.empty()) ||
         (c.role != ContactRole::customer && c.creditorAccount.empty());
}

}  // namespace

void ContactIndex::add(const ContactRecord& c) {
  remove(c.id);
  Entry e{.role = c.role,
          .lowerName = lowerText(c.name),
          .number = wholeNumber(c.number),
          .debtorAccount = c.debtorAccount,
          .creditorAccount = c.creditorAccount};
  if (e.number) numbers_.insert(*e.number);
  for (const std::string* a : {&e.debtorAccount, &e.creditorAccount})
    if (!a->empty()) accounts_.emplace(*a, c.id);
  if (lacks(c)) lacking_.insert(c.id);
  names_.emplace(std::pair{e.role, e.lowerName}, c.id);
  entries_.emplace(c.id, std::move(e));
}

void ContactIndex::remove(const std::string& id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const Entry& e = it->second;
  if (e.number) numbers_.erase(numbers_.find(*e.number));
  auto eraseOne = [&](auto& map, const auto& key) {
    auto [from, to] = map.equal_range(key);
    for (auto i = from; i != to; ++i)
      if (i->second == id) {
        map.erase(i);
        return;
      }
  };
  for (const std::string* a : {&e.debtorAccount, &e.creditorAccount}) {
    if (a->empty()) continue;
    eraseOne(accounts_, *a);
    // A number given back may be the lowest free one again.
    const auto n = accountInteger(*a);
    if (n && !used(*a) && std::to_string(*n) == *a) {
      if (inRange(n, kDebtors)) debtorFloor_ = std::min(debtorFloor_, *n);
      if (inRange(n, kCreditors)) creditorFloor_ = std::min(creditorFloor_, *n);
    }
  }
  eraseOne(names_, std::pair{e.role, e.lowerName});
  lacking_.erase(id);
  entries_.erase(it);
}

const ContactIndex::Entry* ContactIndex::entry(const std::string& id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string ContactIndex::nextNumber(ContactRole role) const {
  const std::int64_t base = role == ContactRole::supplier ? 70000 : 10000;
  auto above = numbers_.lower_bound(base + 60000);
  if (above == numbers_.begin() || *std::prev(above) < base) return std::to_string(base);
  return std::to_string(*std::prev(above) + 1);
}

const std::string* ContactIndex::accountHolder(const std::string& account,
                                               const std::string& except) const {
  auto [from, to] = accounts_.equal_range(account);
  for (auto i = from; i != to; ++i)
    if (i->second != except) return &i->second;
  return nullptr;
}

bool ContactIndex::othersLackAccounts(const std::string& except) const {
  return lacking_.size() > (lacking_.count(except) ? 1u : 0u);
}

std::string ContactIndex::lowestFree(bool debtor, const std::vector<std::string>& alsoTaken) {
  const Range& r = debtor ? kDebtors : kCreditors;
  std::int64_t& floor = debtor ? debtorFloor_ : creditorFloor_;
  floor = std::max(floor, r.from);
  while (floor <= r.to && (floor == r.collective || used(std::to_string(floor)))) ++floor;
  std::int64_t n = floor;
  auto taken = [&](std::int64_t k) {
    const std::string text = std::to_string(k);
    return k == r.collective || used(text) ||
           std::find(alsoTaken.begin(), alsoTaken.end(), text) != alsoTaken.end();
  };
  while (n <= r.to && taken(n)) ++n;
  if (n > r.to)
    throw StateError("Keine freie Kontonummer zwischen " + std::to_string(r.from) + " und " +
                     std::to_string(r.to) + ".");
  return std::to_string(n);
}

void ContactIndex::assignAccounts(ContactRecord& c) {
  const bool wantsDebtor = c.role != ContactRole::supplier && c.debtorAccount.empty();
  const bool wantsCreditor = c.role != ContactRole::customer && c.creditorAccount.empty();
  if (!wantsDebtor && !wantsCreditor) return;
  // The contact's own accounts count as taken, as they do for everybody else.
  std::vector<std::string> own;
  for (const std::string* a : {&c.debtorAccount, &c.creditorAccount})
    if (!a->empty()) own.push_back(*a);
  auto taken = [&](const std::string& account) {
    return used(account) || std::find(own.begin(), own.end(), account) != own.end();
  };
  // First its own number, for the side whose range it lies in.
  const auto mine = accountInteger(c.number);
  if (mine && !taken(std::to_string(*mine))) {
    if (wantsDebtor && inRange(mine, kDebtors))
      c.debtorAccount = std::to_string(*mine);
    else if (wantsCreditor && inRange(mine, kCreditors))
      c.creditorAccount = std::to_string(*mine);
  }
  auto free = [&](bool debtor) {
    std::string n = lowestFree(debtor, own);
    own.push_back(n);
    return n;
  };
  if (c.role != ContactRole::supplier && c.debtorAccount.empty()) c.debtorAccount = free(true);
  if (c.role != ContactRole::customer && c.creditorAccount.empty()) c.creditorAccount = free(false);
}

const std::string* ContactIndex::named(ContactRole role, const std::string& lowerName) const {
  auto it = names_.find(std::pair{role, lowerName});
  return it == names_.end() ? nullptr : &it->second;
}

}  // namespace korvane
