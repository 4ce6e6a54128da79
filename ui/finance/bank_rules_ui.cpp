// Booking rules: the rules page, the suggestion cards, the rule editor and
// the save that applies the rules.
#include "ui/finance/bank_rules_ui.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "data/src/store.h"

namespace korvane::ui {

// Lets the user manage the rules that assign bank transactions: a page model lists the stored and
// the proposed rules, and an editor model changes a private copy of one rule. New, edited and
// accepted rules go through saveBankRule, which stores the whole list and applies it at once. The
// page asks its questions through the ask signal and goes on in answer, so that work runs later in
// a callback. A rebuild refills counts, proposals and row keys from the store and does nothing
// before componentComplete.
std::vector<BankRule> rulesWith(std::vector<BankRule> rules, const BankRule& rule) {
  auto it =
      std::find_if(rules.begin(), rules.end(), [&](const BankRule& r) { return r.id == rule.id; });
  if (it != rules.end())
    *it = rule;
  else
    rules.push_back(rule);
  return rules;
}

// True means the rules were stored, even if applying them failed afterwards; no notice is shown
// here in that case. The list is saved whole, so three stored rules plus one with a new id are
// saved as four.
bool saveBankRule(StoreContext* context, const BankRule& rule) {
  Store* s = context ? context->store() : nullptr;
  if (!s) return false;
  if (!financeCall(context, [&] { s->saveBankRules(rulesWith(s->company().bankRules, rule)); }))
    return false;
  std::int64_t n = 0;
  if (!financeCall(context, [&] { n = s->applyBankRules(); })) return true;
  std::string text = "Regel gespeichert";
  if (n >= 1) text += ", " + counted(n, "Umsatz", "Umsätze") + " zugeordnet";
  context->toast(qstr(text));
  return true;
}

// A disabled or invalid rule counts as 0 without a look at the transactions. Otherwise matchCounts
// gets a list of just this rule, and front() relies on it giving one count per rule passed in.
std::size_t matchCount(const Store& store, const BankRule& rule) {
  if (!rule.enabled || !rule.isValid()) return 0;
  return matchCounts({rule}, refsOf(store.bankTx)).front();
}

// ---- BankRuleEditorModel ----

namespace {

QString decimalOrEmpty(const std::optional<Decimal>& d) {
  return d ? qstr(d->toString()) : QString();
}

// Blank and unreadable text both give no value, so a limit in the editor is cleared while its text
// does not parse.
std::optional<Decimal> readDecimalText(const QString& text) {
  Decimal d;
  if (text.trimmed().isEmpty() || !Decimal::tryParse(text.trimmed().toStdString(), d))
    return std::nullopt;
  return d;
}

}  // namespace

// The rule is copied by way of its JSON form, so edits stay in this object until rule() is read
// and saved. The caller's rule, which may lie in the store's own list, is not touched.
BankRuleEditorModel::BankRuleEditorModel(StoreContext* context, const BankRule& rule,
                                         QObject* parent)
    : QObject(parent), context_(context), rule_(BankRule::fromJson(rule.toJson())) {}

QVariantMap BankRuleEditorModel::form() const {
  const BankRule& r = rule_;
  // 19 is only the value shown when the rule has no tax rate; reading the form does not write it
  // into the rule. setKind does that when the kind becomes expense.
  const Decimal rate = r.expenseTaxRate.value_or(19);
  return {{"name", qstr(r.name)},
          {"direction", qstr(r.direction)},
          {"counterpartyContains", qstr(r.counterpartyContains)},
          {"purposeContains", qstr(r.purposeContains)},
          {"iban", qstr(r.iban)},
          {"minAmount", decimalOrEmpty(r.minAmount)},
          {"maxAmount", decimalOrEmpty(r.maxAmount)},
          {"kind", qstr(name(r.kind))},
          {"account", qstr(r.account)},
          {"note", qstr(r.note)},
          {"category", r.expenseCategory ? qstr(name(*r.expenseCategory)) : QString()},
          {"taxRate", qstr(rate.toString())},
          {"supplierName", qstr(r.supplierName)},
          {"showExpense", r.kind == AllocationKind::expense},
          {"showAccount", r.kind == AllocationKind::account}};
}

QVariantList BankRuleEditorModel::kinds() const {
  QVariantList out;
  for (const auto& k : kAllocationKinds) {
    // document is not offered here, and setKind turns it down as well; the two have to stay in
    // step.
    if (k.value == AllocationKind::document) continue;
    out << QVariantMap{
        {"name", qstr(k.name)},
        {"label", k.value == AllocationKind::expense ? QString("Ausgabe anlegen (Beleg fehlt)")
                                                     : qstr(k.label)}};
  }
  return out;
}

QVariantList BankRuleEditorModel::directions() const {
  return {QVariantMap{{"name", "any"}, {"label", "beide"}},
          QVariantMap{{"name", "in"}, {"label", "Eingang"}},
          QVariantMap{{"name", "out"}, {"label", "Ausgang"}}};
}

QVariantList BankRuleEditorModel::categories() const {
  QVariantList out;
  for (const auto& c : kExpenseCategoryInfos)
    out << QVariantMap{{"name", qstr(c.name)}, {"label", qstr(c.label)}};
  return out;
}

QString BankRuleEditorModel::accountLabel() const {
  Store* s = context_ ? context_->store() : nullptr;
  return qstr("Gegenkonto (" + (s ? s->company().chartOfAccounts : std::string("SKR03")) + ")");
}

QString BankRuleEditorModel::preview() const {
  // An invalid rule gets the prompt instead of a count of 0, which would read like a rule that
  // merely fits nothing. A valid but disabled rule does show 0, since matchCount skips it.
  if (!rule_.isValid()) return "Mindestens Empfänger, Zweck oder IBAN angeben.";
  Store* s = context_ ? context_->store() : nullptr;
  const std::size_t n = s ? matchCount(*s, rule_) : 0;
  return qstr("Trifft auf " + counted(n, "importierten Umsatz", "importierte Umsätze") + " zu. " +
              rule_.summary());
}

void BankRuleEditorModel::setText(const QString& field, const QString& text) {
  const std::string t = text.toStdString();
  // The field names are keys of form(). An unknown name returns before the signal. The account and
  // the two limits are trimmed, the other texts are kept as typed.
  if (field == "name")
    rule_.name = t;
  else if (field == "counterpartyContains")
    rule_.counterpartyContains = t;
  else if (field == "purposeContains")
    rule_.purposeContains = t;
  else if (field == "iban")
    rule_.iban = t;
  else if (field == "account")
    rule_.account = text.trimmed().toStdString();
  else if (field == "note")
    rule_.note = t;
  else if (field == "supplierName")
    rule_.supplierName = t;
  else if (field == "minAmount")
    rule_.minAmount = readDecimalText(text);
  else if (field == "maxAmount")
    rule_.maxAmount = readDecimalText(text);
  else
    return;
  // Note and supplier change nothing shown.
  if (field != "note" && field != "supplierName") emit changed();
}

void BankRuleEditorModel::setDirection(const QString& direction) {
  if (direction != "any" && direction != "in" && direction != "out") return;
  rule_.direction = direction.toStdString();
  emit changed();
}

void BankRuleEditorModel::setKind(const QString& kind) {
  AllocationKind k;
  try {
    k = allocationKindFromName(kind.toStdString());
  } catch (const std::exception&) {
    return;
  }
  if (k == AllocationKind::document) return;
  rule_.kind = k;
  // Missing category and tax rate become other and 19, while values already chosen stay; the
  // direction is forced to out. A later switch to another kind undoes none of this: a rule with
  // direction any that goes to expense and then to account ends with out.
  if (k == AllocationKind::expense) {
    if (!rule_.expenseCategory) rule_.expenseCategory = ExpenseCategory::other;
    if (!rule_.expenseTaxRate) rule_.expenseTaxRate = Decimal(19);
    rule_.direction = "out";
  }
  emit changed();
}

void BankRuleEditorModel::setCategory(const QString& category) {
  try {
    rule_.expenseCategory = expenseCategoryFromName(category.toStdString());
  } catch (const std::exception&) {
    return;
  }
  emit changed();
}

void BankRuleEditorModel::setTaxRate(const QString& rate) {
  // Only these three texts get through, so the parse below meets no unreadable input; even "19.0"
  // is ignored.
  if (rate != "19" && rate != "7" && rate != "0") return;
  rule_.expenseTaxRate = Decimal::parse(rate.toStdString());
  emit changed();
}

// ---- BankRulesPageModel ----

BankRulesPageModel::BankRulesPageModel(QObject* parent)
    : QObject(parent), rules_(new KeyedRowsModel(this)), suggestionRows_(new KeyedRowsModel(this)) {
  rules_->setRowData([this](const std::string& id) -> QVariantMap {
    Store* s = store();
    if (!s) return {};
    for (const BankRule& r : s->company().bankRules) {
      if (r.id != id) continue;
      const std::size_t n = counts_.count(r.id) ? counts_.at(r.id) : 0;
      return {{"id", qstr(r.id)},
              {"title", qstr(r.name.empty() ? "(ohne Namen)" : r.name)},
              {"subtitle",
               qstr(r.summary() + " · trifft auf " + counted(n, "Umsatz", "Umsätze") + " zu")},
              {"enabled", r.enabled}};
    }
    return {};
  });
  suggestionRows_->setRowData([this](const std::string& key) -> QVariantMap {
    const BankRuleSuggestion* p = suggestion(qstr(key));
    if (!p) return {};
    const std::string n = std::to_string(p->transactions.size());
    // The warn flag depends on the wording of the reason: it is set when the text contains "bitte
    // prüfen", so rewording that phrase where reasons are written would turn the mark off.
    return {{"key", qstr(p->key)},
            {"name", qstr(p->rule.name)},
            {"count", qstr(n + " offen · " + eur(p->openSum()))},
            {"summary", qstr(p->rule.summary())},
            {"reason", qstr(p->reason)},
            {"warn", p->reason.find("bitte prüfen") != std::string::npos},
            {"take", qstr("Übernehmen und " + n + " zuordnen")}};
  });
}

void BankRulesPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

Store* BankRulesPageModel::store() const { return context_ ? context_->store() : nullptr; }

void BankRulesPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &BankRulesPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &BankRulesPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

// The order matters: the row callbacks read counts_ and proposed_, so both are filled before the
// two sync calls. Pointers from suggestion() do not survive a rebuild, because proposed_ is
// cleared.
void BankRulesPageModel::rebuild() {
  if (!complete_) return;
  Store* s = store();
  std::vector<std::string> ruleKeys, suggestionKeys;
  proposed_.clear();
  canEdit_ = canApply_ = false;
  if (s) {
    canEdit_ = s->can(Permission::settingsWrite);
    canApply_ = s->can(Permission::financeWrite);
    const std::vector<BankRule>& rules = s->company().bankRules;
    const std::vector<std::size_t> counts = matchCounts(rules, refsOf(s->bankTx));
    counts_.clear();
    // For a repeated id, emplace keeps the first count, the key list below keeps the first
    // occurrence and the row callback stops at the first match, so all three agree. The title
    // counts the stored rules themselves: ids a, b, a give two rows under a heading of 3.
    for (std::size_t i = 0; i < rules.size(); ++i) counts_.emplace(rules[i].id, counts[i]);
    for (const BankRule& r : rules)
      if (std::find(ruleKeys.begin(), ruleKeys.end(), r.id) == ruleKeys.end())
        ruleKeys.push_back(r.id);
    proposed_ = s->ruleSuggestions();
    for (const BankRuleSuggestion& p : proposed_) suggestionKeys.push_back(p.key);
  }
  title_ = qstr("Bankregeln (" + std::to_string(s ? s->company().bankRules.size() : 0) + ")");
  rules_->sync(std::move(ruleKeys));
  suggestionRows_->sync(std::move(suggestionKeys));
  emit changed();
}

QString BankRulesPageModel::suggestionsHeading() const {
  return qstr("Vorschläge aus früheren Buchungen (" + std::to_string(proposed_.size()) + ")");
}

const BankRuleSuggestion* BankRulesPageModel::suggestion(const QString& key) const {
  const std::string k = key.toStdString();
  for (const BankRuleSuggestion& p : proposed_)
    if (p.key == k) return &p;
  return nullptr;
}

void BankRulesPageModel::apply() {
  Store* s = store();
  if (!s) return;
  std::int64_t n = 0;
  if (financeCall(context_, [&] { n = s->applyBankRules(); }))
    context_->toast(qstr(counted(n, "Umsatz", "Umsätze") + " per Regel zugeordnet"));
}

void BankRulesPageModel::edit(const BankRule& rule) {
  auto* editor = new BankRuleEditorModel(context_, rule, this);
  Question q = asker_.ask("rule", {{"editor", QVariant::fromValue<QObject*>(editor)}},
                          [this, editor](bool ok, const QVariantMap&) {
                            // deleteLater waits for the event loop, so the editor is still alive
                            // when the next line reads its rule; a plain delete would leave that
                            // line with a dangling pointer. An editor whose question is never
                            // answered goes away with the page, its parent.
                            editor->deleteLater();
                            if (ok) saveBankRule(context_, editor->rule());
                          });
  emit ask(q.id, q.kind, q.content);
}

void BankRulesPageModel::newRule() { edit(BankRule{}); }

void BankRulesPageModel::editRule(const QString& id) {
  Store* s = store();
  if (!s) return;
  for (const BankRule& r : s->company().bankRules)
    if (r.id == id.toStdString()) return edit(r);
}

void BankRulesPageModel::setEnabled(const QString& id, bool on) {
  Store* s = store();
  if (!s) return;
  // On a copy: a refused save leaves the rules the repository holds.
  std::vector<BankRule> rules = s->company().bankRules;
  for (BankRule& r : rules)
    if (r.id == id.toStdString()) r.enabled = on;
  if (!financeCall(context_, [&] { s->saveBankRules(rules); }))
    rules_->refreshKey(id.toStdString());
}

void BankRulesPageModel::remove(const QString& id) {
  Question q = asker_.ask("confirm",
                          {{"title", "Regel löschen?"},
                           {"message", "Bereits zugeordnete Umsätze bleiben zugeordnet."},
                           {"ok", "Löschen"},
                           {"danger", true}},
                          [this, id](bool ok, const QVariantMap&) {
                            Store* s = store();
                            if (!ok || !s) return;
                            // The list is read when the answer arrives, not when the question was
                            // asked, so rules changed in between are kept. An id already gone
                            // removes nothing.
                            std::vector<BankRule> rules = s->company().bankRules;
                            std::erase_if(
                                rules, [&](const BankRule& r) { return r.id == id.toStdString(); });
                            financeCall(context_, [&] { s->saveBankRules(rules); });
                          });
  emit ask(q.id, q.kind, q.content);
}

void BankRulesPageModel::dismiss(const QString& key) {
  Store* s = store();
  if (s) financeCall(context_, [&] { s->dismissRuleSuggestion(key.toStdString()); });
}

void BankRulesPageModel::adjust(const QString& key) {
  if (const BankRuleSuggestion* p = suggestion(key)) edit(p->rule);
}

void BankRulesPageModel::take(const QString& key) {
  // The proposal is copied because saving can set off a rebuild, which clears proposed_ and with
  // it the rule p points to.
  if (const BankRuleSuggestion* p = suggestion(key)) saveBankRule(context_, BankRule(p->rule));
}

void BankRulesPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

}  // namespace korvane::ui
