/*
 * Tests bank transactions against booking rules, turns a matching rule into an allocation or an
 * expense, and proposes new rules from how earlier debits were booked. Both sides are first put
 * into a comparison form, the rule in RuleTexts and the transaction in NormTexts, and matchesWith
 * decides on the pair. Both forms keep a reference to their source, so the rule and the
 * transaction must outlive them. The proposals group debits by party, look for a dominant earlier
 * booking for each open debit, and finally run the finished rule through BankRule::matches to see
 * what it would really take.
 */
#include "core/src/bank/bank_rules.h"

#include <algorithm>
#include <unordered_map>

#include "core/src/bank/bank.h"
#include "core/src/base/json_lenient.h"
#include "core/src/base/money.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

std::string amountText(const Decimal& v) {
  std::string s = v.toString();
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// An empty needle is found in every text, so matchesWith asks the by… flags before it compares.
bool ruleContains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// Searches anywhere in the text and ignores case, so compounds count too: "Gehaltsvorschuss" is a
// hit through "vorschuss".
bool mentionsAdvance(std::string_view text) {
  static const Regex kAdvance("vorschuss|vorzahlung|darlehen|abschlag", Regex::kIgnoreCase);
  return kAdvance.search(text).has_value();
}

// Lower-cases the text and shrinks each run of white space to one space, with none at either end:
// "  Muster   GmbH " becomes "muster gmbh". Rule and transaction must both pass through here, or
// the substring test would fail on case or spacing alone.
std::string BankRule::_norm(std::string_view text) {
  const std::string lower = lowerText(text);
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t start = i;
    if (isWhiteSpace(nextCodePoint(lower, i))) {
      blank = true;
      continue;
    }
    // A blank is written only once a visible character follows, which drops trailing blanks; the
    // test for an empty result drops leading ones.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    // nextCodePoint has moved i past the whole character, so a multi-byte letter is copied in one
    // piece.
    out.append(lower, start, i - start);
  }
  return out;
}

// A zero amount gives direction "in". With an empty counterparty the rule has a name but no
// condition, so isValid is false and it matches nothing until a condition is filled in.
BankRule BankRule::fromTransaction(const BankTransaction& t, AllocationKind kind) {
  BankRule r;
  r.name = t.counterparty.empty() ? "Regel" : t.counterparty;
  r.counterpartyContains = t.counterparty;
  r.direction = t.amount.sign() < 0 ? "out" : "in";
  r.kind = kind;
  return r;
}

// Direction and amount limits don't count as conditions here: a rule with just these would match
// transactions of any counterparty.
bool BankRule::isValid() const {
  return !trimBlanks(counterpartyContains).empty() || !trimBlanks(purposeContains).empty() ||
         !trimBlanks(iban).empty();
}

namespace {

// The transaction's texts in comparison form, made once for all rules.
struct NormTexts {
  const BankTransaction& t;
  // An unset optional means "not computed yet", which differs from a text that is empty after
  // _norm. An empty counterparty is therefore normalised once as well, not again for each rule.
  std::optional<std::string> counterparty, purpose;
  const std::string& ofCounterparty() {
    if (!counterparty) counterparty = BankRule::_norm(t.counterparty);
    return *counterparty;
  }
  const std::string& ofPurpose() {
    if (!purpose) purpose = BankRule::_norm(t.purpose);
    return *purpose;
  }
};

// A rule's conditions in comparison form, made once for many transactions.
struct RuleTexts {
  const BankRule& r;
  // False for a disabled rule or one without a text condition; matchesWith then refuses before it
  // looks at the transaction.
  bool usable;
  bool byCounterparty, byPurpose, byIban;
  std::string counterparty, purpose, iban;
  // Taken from the rule's purpose condition, to compare with the transaction's purpose in the
  // personnel check.
  bool namesAdvance;
};

RuleTexts ruleTexts(const BankRule& r) {
  // The values follow the order of the fields in RuleTexts. The neighbouring flags are all bool,
  // so swapping two fields there without doing the same here would still compile and mix up the
  // conditions.
  RuleTexts x{r,
              r.enabled && r.isValid(),
              !trimBlanks(r.counterpartyContains).empty(),
              !trimBlanks(r.purposeContains).empty(),
              !trimBlanks(r.iban).empty(),
              {},
              {},
              {},
              mentionsAdvance(r.purposeContains)};
  if (x.byCounterparty) x.counterparty = BankRule::_norm(r.counterpartyContains);
  if (x.byPurpose) x.purpose = BankRule::_norm(r.purposeContains);
  // matchesWith sends the transaction's IBAN through compactIban too, so both sides are compared
  // in the same form.
  if (x.byIban) x.iban = compactIban(r.iban);
  return x;
}

// All conditions that are set must hold. Sign and amount are tested before the texts, so a
// transaction that fails there costs no normalisation.
bool matchesWith(const RuleTexts& x, NormTexts& texts) {
  const BankRule& r = x.r;
  const BankTransaction& t = texts.t;
  if (!x.usable) return false;
  // A zero amount passes both direction tests, and a direction other than "in" or "out" restricts
  // nothing.
  if (r.direction == "in" && t.amount.sign() < 0) return false;
  if (r.direction == "out" && t.amount.sign() > 0) return false;
  // The limits apply to the size without its sign and are inclusive: a debit of -120 still matches
  // a rule with maxAmount 120.
  const Decimal size = t.amount.abs();
  if (r.minAmount && size < *r.minAmount) return false;
  if (r.maxAmount && size > *r.maxAmount) return false;
  if (x.byCounterparty && !ruleContains(texts.ofCounterparty(), x.counterparty)) return false;
  if (x.byPurpose && !ruleContains(texts.ofPurpose(), x.purpose)) return false;
  // Names and purposes need only contain the rule's text, but the IBAN has to be equal as a whole.
  if (x.byIban && compactIban(t.counterpartyIban) != x.iban) return false;
  // A personnel rule leaves out payments that mention an advance unless its own purpose condition
  // names one. A rule for "gehalt" skips "Gehalt Vorschuss Mai", while a rule for "vorschuss" can
  // take it.
  if (r.expenseCategory == ExpenseCategory::personnel && mentionsAdvance(t.purpose) &&
      !x.namesAdvance)
    return false;
  return true;
}

}  // namespace

bool BankRule::matches(const BankTransaction& t) const {
  NormTexts texts{t, {}, {}};
  return matchesWith(ruleTexts(*this), texts);
}

std::vector<std::size_t> matchCounts(const std::vector<BankRule>& rules,
                                     const std::vector<const BankTransaction*>& transactions) {
  // The prepared entries refer to the elements of rules, which must stay in place while this runs.
  std::vector<RuleTexts> prepared;
  prepared.reserve(rules.size());
  for (const BankRule& r : rules) prepared.push_back(ruleTexts(r));
  std::vector<std::size_t> counts(rules.size(), 0);
  for (const BankTransaction* t : transactions) {
    NormTexts texts{*t, {}, {}};
    // There is no stop at the first hit: a transaction counts for every rule that matches it,
    // whereas ruleFor would pick just one.
    for (std::size_t i = 0; i < prepared.size(); ++i)
      if (matchesWith(prepared[i], texts)) ++counts[i];
  }
  return counts;
}

// Joins the conditions with commas and puts the booking after the arrow, for example "Eingang, bis
// 62,5 € → …" for a maxAmount written as 62.5.
std::string BankRule::summary() const {
  std::vector<std::string> conditions;
  if (!counterpartyContains.empty())
    conditions.push_back("Empfänger enthält „" + counterpartyContains + "“");
  if (!purposeContains.empty()) conditions.push_back("Zweck enthält „" + purposeContains + "“");
  if (!iban.empty()) conditions.push_back("IBAN " + iban);
  if (direction == "in") conditions.push_back("Eingang");
  if (direction == "out") conditions.push_back("Ausgang");
  if (minAmount) conditions.push_back("ab " + amountText(*minAmount) + " €");
  if (maxAmount) conditions.push_back("bis " + amountText(*maxAmount) + " €");
  std::string out;
  for (const auto& c : conditions) out += (out.empty() ? "" : ", ") + c;
  // An expense rule without a category falls through to the plain label of its kind. A missing tax
  // rate is shown as 0, the same value expenseFor calculates with.
  if (kind == AllocationKind::expense && expenseCategory)
    return out + " → Ausgabe " + std::string(label(*expenseCategory)) + ", " +
           amountText(expenseTaxRate.value_or(0)) + " % USt";
  out += " → " + std::string(label(kind));
  if (kind == AllocationKind::account && !account.empty()) out += " " + account;
  return out;
}

// Books the whole amount still open, with its sign. The account is passed on for the account kind
// alone, so one left over in a rule of another kind has no effect. No expenseId is set here.
BankAllocation BankRule::allocationFor(const BankTransaction& t) const {
  return BankAllocation{.kind = kind,
                        .amount = t.openAmount(),
                        .account = kind == AllocationKind::account ? account : "",
                        .note = note.empty() ? "Regel: " + name : note};
}

// Needs a rule whose expenseCategory is set, because it is dereferenced without a check. It is
// meant for debits: their open amount is negative, and the minus sign makes gross positive.
Expense BankRule::expenseFor(const BankTransaction& t) const {
  const Decimal rate = expenseTaxRate.value_or(0);
  const Decimal gross = -t.openAmount();
  // Takes the net out of the gross as gross * 100 / (100 + rate). At 19 %, 9.68 gives net 8.13 and
  // tax 1.54, together 9.67; the missing 0.01 becomes a second line without tax, so the expense
  // still equals the bank amount. A zero rate needs no division.
  const Decimal net = rate.isZero() ? gross : roundHalfUp(exactOrCut(gross * 100, rate + 100));
  Expense e;
  e.date = t.date;
  e.supplierName = supplierName.empty() ? t.counterparty : supplierName;
  e.contactId = contactId;
  e.lines.push_back(ExpenseLine{.net = net, .taxRate = rate, .category = *expenseCategory});
  // Net plus its rounded tax can miss the bank amount by a cent.
  if (const Decimal rest = gross - e.lines[0].gross(); !rest.isZero())
    e.lines.push_back(ExpenseLine{.net = rest, .taxRate = 0, .category = *expenseCategory});
  e.note = "Aus Bankregel „" + name + "“, Beleg fehlt";
  e.paymentReference = t.purpose;
  e.iban = t.counterpartyIban;
  return e;
}

// The order of the list is the priority, since the first match wins. The result points into rules
// and becomes invalid when that vector is changed or destroyed; null means nothing is open or no
// rule fits.
const BankRule* ruleFor(const BankTransaction& t, const std::vector<BankRule>& rules) {
  if (t.isMatched() || t.openAmount().isZero()) return nullptr;
  // Made once outside the loop so that all rules share the normalised texts.
  NormTexts texts{t, {}, {}};
  for (const BankRule& r : rules)
    if (matchesWith(ruleTexts(r), texts)) return &r;
  return nullptr;
}

// ---- Suggestions ----

Decimal BankRuleSuggestion::openSum() const {
  // Adds the full amounts without sign. suggestBankRules fills the list with debits that have no
  // allocation yet.
  Decimal sum;
  for (const auto& t : transactions) sum += t.amount.abs();
  return sum;
}

namespace {

bool isTaxOffice(std::string_view text) {
  static const Regex kTaxOffice("finanzamt|finanzverwaltung|finanzkasse|bundeskasse|steuerkasse",
                                Regex::kIgnoreCase);
  return kTaxOffice.search(text).has_value();
}

// The short name by which a counterparty's debits are grouped.
std::string _party(std::string_view counterparty) {
  // Tax offices of all kinds share one party, so payments to different offices form one history.
  // suggestBankRules recognises the group by exactly this string.
  if (isTaxOffice(counterparty)) return "Finanz";
  std::vector<std::string> pieces;
  std::string current;
  const std::string text = trimBlanks(counterparty);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    if (isWhiteSpace(c) || c == ',' || c == '/' || c == '*') {
      if (!current.empty()) pieces.push_back(std::move(current));
      // After the move the content of the string is unspecified; clear makes it usable for the
      // next piece.
      current.clear();
    } else {
      current.append(text, start, i - start);
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  if (pieces.empty()) return "";
  static const std::set<std::string> kStop{
      "deutsche",  "stadt",          "die", "der",   "das", "bank", "sparkasse",
      "volksbank", "kreissparkasse", "www", "paypal"};
  // One distinctive word is enough, but a short or very common first word is joined with the
  // second: "Stadtwerke Köln" gives "Stadtwerke", "Stadt Köln Kasse" gives "Stadt Köln".
  if (codePointCount(pieces[0]) >= 4 && !kStop.count(lowerText(pieces[0]))) return pieces[0];
  return pieces.size() == 1 ? pieces[0] : pieces[0] + " " + pieces[1];
}

// Runs of at least four of a-z, äöüß and "_", distinct, in order of first occurrence.
std::vector<std::string> _tokens(std::string_view purpose) {
  const std::string lower = lowerText(purpose);
  std::vector<std::string> out;
  std::string run;
  std::size_t runLength = 0;
  auto flush = [&] {
    // The length is counted in characters, not bytes: "für" takes four bytes in UTF-8 but has
    // three letters and is left out.
    if (runLength >= 4 && std::find(out.begin(), out.end(), run) == out.end()) out.push_back(run);
    run.clear();
    runLength = 0;
  };
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(lower, i);
    if ((c >= 'a' && c <= 'z') || c == U'ä' || c == U'ö' || c == U'ü' || c == U'ß' || c == '_') {
      run.append(lower, start, i - start);
      ++runLength;
    } else {
      // Digits and punctuation end a run, so "rechnung2024mai" yields just "rechnung"; the run
      // "mai" is too short.
      flush();
    }
  }
  // A run that reaches the end of the text has no following character to close it.
  flush();
  return out;
}

Decimal _ceil(const Decimal& v) { return v.ceil(); }

// How an earlier transaction was booked.
struct Signature {
  std::string text;  // "k:fee:" or "e:phone"
  // Set for expense bookings only.
  std::optional<Decimal> rate;
  // Points to one of the caller's expenses and is not owned.
  const Expense* expense = nullptr;
};

// Gives a result only for a booking that can serve as an example. Split or unbooked transactions,
// document allocations, expenses that aren't found or have no lines, and expenses with mixed
// categories give nothing.
std::optional<Signature> signatureOf(const BankTransaction& t,
                                     const std::unordered_map<std::string, const Expense*>& byId) {
  if (t.allocations.size() != 1) return std::nullopt;
  const BankAllocation& a = t.allocations[0];
  if (a.kind == AllocationKind::document) return std::nullopt;
  // The second colon is written even without an account, because suggestBankRules cuts the kind
  // out between the two colons.
  if (a.kind != AllocationKind::expense)
    return Signature{"k:" + std::string(name(a.kind)) + ":" + a.account, std::nullopt, nullptr};
  auto it = a.expenseId ? byId.find(*a.expenseId) : byId.end();
  if (it == byId.end() || it->second->lines.empty()) return std::nullopt;
  const Expense& e = *it->second;
  // Lines may differ in tax rate but not in category. An expense with the extra cent line from
  // expenseFor therefore still counts, with the rate of its first line.
  for (const auto& l : e.lines)
    if (l.category != e.lines[0].category) return std::nullopt;
  return Signature{"e:" + std::string(name(e.lines[0].category)), e.lines[0].taxRate, &e};
}

// Raises just the first letter. For ä, ö and ü the capital lies 0x20 lower in Unicode, as with ä
// U+00E4 and Ä U+00C4; other characters, such as ß, stay as they are.
std::string capitalised(const std::string& token) {
  if (token.empty()) return token;
  std::size_t i = 0;
  const char32_t c = nextCodePoint(token, i);
  std::string out;
  if (c >= 'a' && c <= 'z')
    out += static_cast<char>(c - 'a' + 'A');
  else if (c == U'ä' || c == U'ö' || c == U'ü')
    appendUtf8(out, c - 0x20);
  else
    out.append(token, 0, i);
  return out + token.substr(i);
}

// An expense category outside this list leads to no proposal, however uniform its history is.
bool proposable(ExpenseCategory c) {
  using C = ExpenseCategory;
  for (C ok : {C::bank, C::phone, C::software, C::rent, C::insurance, C::vehicle, C::fees,
               C::advertising, C::consulting, C::personnel})
    if (c == ok) return true;
  return false;
}

struct Proposal {
  BankRule rule;
  std::vector<const BankTransaction*> open;
  std::string reason;
  // Sizes of the dominant earlier bookings; empty for VAT payments, which are proposed without any
  // history.
  std::vector<Decimal> booked;
};

}  // namespace

std::vector<BankRuleSuggestion> suggestBankRules(
    const std::vector<const BankTransaction*>& transactions,
    const std::vector<const Expense*>& expenses, const std::vector<BankRule>& rules,
    const std::set<std::string>& dismissed) {
  // Both patterns are case-sensitive and expect lower-cased text. The word boundaries keep "ust"
  // from being found inside "august".
  static const Regex kVat("umsatzsteuer|\\bust\\b");
  static const Regex kWageTax("lohnsteuer|\\blst\\b");
  std::unordered_map<std::string, const Expense*> byId;
  for (const Expense* e : expenses) byId.emplace(e->id, e);

  // The vector keeps the groups in order of first appearance; the map only finds their index, so
  // the result doesn't depend on hash order.
  std::vector<std::pair<std::string, std::vector<const BankTransaction*>>> groups;
  std::unordered_map<std::string, std::size_t> groupOf;
  for (const BankTransaction* t : transactions) {
    if (t->amount.sign() >= 0) continue;
    const std::string party = lowerText(_party(t->counterparty));
    // Also drops debits without a counterparty, whose party is empty.
    if (codePointCount(party) < 3) continue;
    auto [it, fresh] = groupOf.emplace(party, groups.size());
    if (fresh) groups.push_back({party, {}});
    groups[it->second].second.push_back(t);
  }

  std::vector<std::string> keys;
  std::unordered_map<std::string, Proposal> proposals;
  for (const auto& [groupParty, members] : groups) {
    const std::string party = _party(members[0]->counterparty);
    const bool taxGroup = party == "Finanz";
    struct Booked {
      const BankTransaction* t;
      Signature sig;
      std::vector<std::string> tokens;
    };
    std::vector<Booked> history;
    std::vector<const BankTransaction*> open;
    for (const BankTransaction* t : members) {
      // History needs exactly one allocation and open needs none, so no transaction lands in both.
      if (auto sig = signatureOf(*t, byId))
        history.push_back({t, std::move(*sig), _tokens(t->purpose)});
      // Debits that an existing rule already takes are left out, so they cause no second rule.
      if (!t->ignored && t->allocations.empty() && !ruleFor(*t, rules)) open.push_back(t);
    }
    if (open.empty()) continue;
    std::unordered_map<std::string, int> frequency;
    for (const Booked& h : history)
      for (const std::string& token : h.tokens) ++frequency[token];

    for (const BankTransaction* t : open) {
      if (mentionsAdvance(t->purpose)) continue;
      std::string token;
      int best = 0;
      for (const std::string& candidate : _tokens(t->purpose)) {
        const int f = frequency.count(candidate) ? frequency[candidate] : 0;
        // Picks the rarest word that still occurs in two or more earlier bookings, as the most
        // specific one. With "miete" in 6 and "garage" in 2 bookings the choice is "garage"; on a
        // tie the word that comes first in the purpose stays.
        if (f >= 2 && (token.empty() || f < best)) token = candidate, best = f;
      }
      std::vector<const Booked*> relevant;
      // Without a shared word the whole history of the party is relevant.
      for (const Booked& h : history)
        if (token.empty() || std::find(h.tokens.begin(), h.tokens.end(), token) != h.tokens.end())
          relevant.push_back(&h);

      std::string signature, reason;
      std::vector<const Booked*> dominant;
      if (taxGroup) {
        const std::string purpose = lowerText(t->purpose);
        // VAT is tested first and gets a fixed signature, so the search through earlier bookings
        // below is skipped.
        if (kVat.search(purpose)) {
          signature = "k:taxOffice:";
          token = ruleContains(purpose, "umsatzsteuer") ? "umsatzsteuer" : "ust";
          reason = "Umsatzsteuer an das Finanzamt ist keine Ausgabe, sondern eine Steuerzahlung";
        } else if (kWageTax.search(purpose)) {
          token = ruleContains(purpose, "lohnsteuer") ? "lohnsteuer" : "lst";
          // The list built above belongs to the token just replaced. It is rebuilt from bookings
          // that name wage tax by word or abbreviation, without those that also mention
          // "umsatzsteuer".
          relevant.clear();
          for (const Booked& h : history) {
            const std::string p = lowerText(h.t->purpose);
            if (kWageTax.search(p) && !ruleContains(p, "umsatzsteuer")) relevant.push_back(&h);
          }
        } else {
          continue;
        }
      }
      std::optional<Decimal> rate;
      const Signature* model = nullptr;
      if (signature.empty()) {
        std::vector<std::pair<std::string, std::vector<const Booked*>>> bySig;
        for (const Booked* h : relevant) {
          auto it = std::find_if(bySig.begin(), bySig.end(),
                                 [&](const auto& e) { return e.first == h->sig.text; });
          if (it == bySig.end()) {
            bySig.push_back({h->sig.text, {}});
            it = bySig.end() - 1;
          }
          it->second.push_back(h);
        }
        if (bySig.empty()) continue;
        auto top = bySig.begin();
        for (auto it = bySig.begin(); it != bySig.end(); ++it)
          if (it->second.size() > top->second.size()) top = it;
        const std::size_t count = top->second.size();
        // At least two bookings and 60 % of the relevant ones must agree, in whole numbers: 3 of 5
        // passes with 30 against 30, 3 of 6 fails with 30 against 36.
        if (count < 2 || count * 10 < relevant.size() * 6) continue;
        signature = top->first;
        dominant = top->second;
        std::vector<const Booked*> byDate = dominant;
        std::stable_sort(byDate.begin(), byDate.end(), [](const Booked* a, const Booked* b) {
          return LocalDateTime::compare(a->t->date, b->t->date) < 0;
        });
        // The newest dominant booking is the model for supplier and contact; with equal dates the
        // later one in the input wins. The pointer leads into history, which isn't changed any
        // more for this group.
        model = &byDate.back()->sig;
        std::vector<std::pair<Decimal, int>> rates;
        for (const Booked* h : dominant) {
          if (!h->sig.rate) continue;
          auto it = std::find_if(rates.begin(), rates.end(),
                                 [&](const auto& e) { return e.first == *h->sig.rate; });
          if (it == rates.end())
            rates.emplace_back(*h->sig.rate, 1);
          else
            ++it->second;
        }
        if (!rates.empty()) {
          int highest = 0;
          for (const auto& [r, n] : rates) highest = std::max(highest, n);
          auto modelRate = std::find_if(rates.begin(), rates.end(), [&](const auto& e) {
            return model->rate && e.first == *model->rate;
          });
          // The most frequent rate wins, and the model's rate decides a tie. For 19, 19, 7 the
          // result is 19 even if the newest booking has 7; for 19, 19, 7, 7 it is the newest
          // booking's rate, if that is one of the two.
          if (modelRate != rates.end() && modelRate->second == highest)
            rate = modelRate->first;
          else
            rate = std::find_if(rates.begin(), rates.end(), [&](const auto& e) {
                     return e.second == highest;
                   })->first;
        }
        std::string label;
        if (model->expense) {
          label = "als Ausgabe „" + std::string(korvane::label(model->expense->lines[0].category)) +
                  "“";
        } else {
          // The search starts behind the prefix "k:". In "k:fee:" it finds position 5, so the kind
          // is the 3 characters from position 2 and the account is empty.
          const auto colon = signature.find(':', 2);
          const std::string account = signature.substr(colon + 1);
          label = "„" +
                  std::string(korvane::label(
                      enumFromName(kAllocationKinds, signature.substr(2, colon - 2)))) +
                  (account.empty() ? "" : " " + account) + "“";
        }
        reason = std::to_string(count) + " von " + std::to_string(relevant.size()) +
                 " früheren Umsätzen wurden " + label + " gebucht";
        if (rates.size() > 1) {
          std::string list;
          for (const auto& [r, n] : rates) list += (list.empty() ? "" : ", ") + r.toString() + " %";
          reason += "; Steuersatz war uneinheitlich (" + list + "), bitte prüfen";
        }
      }

      const std::string key = lowerText(party) + "|" + token + "|" + signature;
      if (dismissed.count(key)) continue;
      // A further open debit with the same key joins the proposal; rule and reason stay those of
      // the first.
      if (auto known = proposals.find(key); known != proposals.end()) {
        known->second.open.push_back(t);
        continue;
      }
      BankRule rule;
      rule.name =
          (taxGroup ? "Finanzamt" : party) + (token.empty() ? "" : " " + capitalised(token));
      rule.counterpartyContains = party;
      rule.purposeContains = token;
      rule.direction = "out";
      if (signature.starts_with("e:")) {
        // An "e:" signature comes only from history, so model and its expense are set here.
        const Expense& e = *model->expense;
        rule.kind = AllocationKind::expense;
        rule.expenseCategory = e.lines[0].category;
        rule.expenseTaxRate = rate.value_or(e.lines[0].taxRate);
        rule.supplierName = e.supplierName;
        rule.contactId = e.contactId;
        if (!proposable(*rule.expenseCategory)) continue;
      } else {
        const auto colon = signature.find(':', 2);
        rule.kind = enumFromName(kAllocationKinds, signature.substr(2, colon - 2));
        rule.account = signature.substr(colon + 1);
      }
      std::vector<Decimal> booked;
      for (const Booked* h : dominant) booked.push_back(h->t->amount.abs());
      // The map of proposals has no order of its own; this list keeps the order in which they were
      // found.
      keys.push_back(key);
      proposals.emplace(key, Proposal{std::move(rule), {t}, std::move(reason), std::move(booked)});
    }
  }

  // Looks through all transactions rather than the group, because the rule's text may also occur
  // in the names of other parties.
  auto reach = [&](const BankRule& rule) {
    std::vector<const BankTransaction*> out;
    for (const BankTransaction* t : transactions)
      if (t->amount.sign() < 0 && !t->ignored && t->allocations.empty() && rule.matches(*t))
        out.push_back(t);
    return out;
  };
  std::vector<BankRuleSuggestion> out;
  for (const std::string& key : keys) {
    Proposal& p = proposals.at(key);
    std::vector<Decimal> amounts;
    for (const BankTransaction* t : p.open) amounts.push_back(t->amount.abs());
    std::sort(amounts.begin(), amounts.end());
    // With an even count this is the upper of the two middle values.
    const Decimal median = amounts[amounts.size() / 2];
    // Within a quarter of the median, without division: a median of 40 accepts 30 to 50.
    auto near = [&](const Decimal& x) { return (x - median).abs() * 4 <= median; };
    // Tax payments and personnel costs skip the amount checks and get no upper limit. For the
    // others one open amount out of range drops the proposal, and a single open debit needs two
    // earlier bookings of similar size.
    if (p.rule.kind != AllocationKind::taxOffice &&
        p.rule.expenseCategory != ExpenseCategory::personnel) {
      if (!std::all_of(amounts.begin(), amounts.end(), near)) continue;
      if (p.open.size() == 1 && std::count_if(p.booked.begin(), p.booked.end(), near) < 2) continue;
      // The largest open amount plus a quarter, rounded up: 39.90 gives 49.875 and then 50.
      p.rule.maxAmount = _ceil(amounts.back() * Decimal::parse("1.25"));
    }
    const std::string firstParty = lowerText(_party(p.open[0]->counterparty));
    // If the short name also catches another party, the rule is narrowed to the full counterparty
    // name. The list from reach is complete before the loop starts, so changing the rule inside it
    // does no harm.
    for (const BankTransaction* t : reach(p.rule))
      if (lowerText(_party(t->counterparty)) != firstParty) {
        p.rule.counterpartyContains = trimBlanks(p.open[0]->counterparty);
        break;
      }
    BankRuleSuggestion s{key, p.rule, {}, p.reason};
    // Asked again because the limit and the name may have changed since the debits were collected.
    // A rule that reaches nothing is not offered.
    for (const BankTransaction* t : reach(p.rule)) s.transactions.push_back(*t);
    if (!s.transactions.empty()) out.push_back(std::move(s));
  }
  // Most transactions first, then the larger sum; full ties keep the order of discovery.
  std::stable_sort(out.begin(), out.end(),
                   [](const BankRuleSuggestion& a, const BankRuleSuggestion& b) {
                     if (a.transactions.size() != b.transactions.size())
                       return a.transactions.size() > b.transactions.size();
                     return a.openSum() > b.openSum();
                   });
  return out;
}

}  // namespace korvane
