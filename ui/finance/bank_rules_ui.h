#pragma once

// Booking rules: the rules page with the firm's rules and the rules proposed
// from earlier bookings, the rule editor "Bankregel", and the save that
// applies the rules at once.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <string>
#include <vector>

#include "core/src/bank/bank_rules.h"
#include "ui/common/asker.h"
#include "ui/finance/finance.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// The firm's rules with `rule` in place of the one of its id, or appended.
std::vector<BankRule> rulesWith(std::vector<BankRule> rules, const BankRule& rule);
// Stores the rules with this one and applies them; the notice says how many
// transactions the rules booked. False when the rules were refused.
bool saveBankRule(StoreContext* context, const BankRule& rule);
// The number of stored transactions the rule fits (a disabled rule fits none).
std::size_t matchCount(const Store& store, const BankRule& rule);

// The editor "Bankregel" over its own copy of a rule.
class BankRuleEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank screens")
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList directions READ directions CONSTANT)
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)
  Q_PROPERTY(QString accountLabel READ accountLabel CONSTANT)
  Q_PROPERTY(QString preview READ preview NOTIFY changed)
  Q_PROPERTY(bool valid READ valid NOTIFY changed)

 public:
  BankRuleEditorModel(StoreContext* context, const BankRule& rule, QObject* parent = nullptr);

  QVariantMap form() const;
  QVariantList kinds() const;
  QVariantList directions() const;
  QVariantList categories() const;
  QString accountLabel() const;
  QString preview() const;
  bool valid() const { return rule_.isValid(); }
  const BankRule& rule() const { return rule_; }

  // "name", "counterpartyContains", "purposeContains", "iban", "account",
  // "note", "supplierName"; "minAmount" and "maxAmount" as decimal texts
  // ("." for the point, empty for none).
  Q_INVOKABLE void setText(const QString& field, const QString& text);
  Q_INVOKABLE void setDirection(const QString& direction);
  Q_INVOKABLE void setKind(const QString& kind);
  Q_INVOKABLE void setCategory(const QString& category);
  Q_INVOKABLE void setTaxRate(const QString& rate);

 signals:
  void changed();

 private:
  QPointer<StoreContext> context_;
  BankRule rule_;
};

class BankRulesPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(KeyedRowsModel* rules READ rules CONSTANT)
  Q_PROPERTY(KeyedRowsModel* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(QString suggestionsHeading READ suggestionsHeading NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
  Q_PROPERTY(bool canApply READ canApply NOTIFY changed)

 public:
  explicit BankRulesPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  KeyedRowsModel* rules() const { return rules_; }
  KeyedRowsModel* suggestions() const { return suggestionRows_; }
  QString suggestionsHeading() const;
  bool empty() const { return rules_->count() == 0 && suggestionRows_->count() == 0; }
  bool canEdit() const { return canEdit_; }
  bool canApply() const { return canApply_; }
  const Question& question() const { return asker_.current(); }

  // "Jetzt anwenden".
  Q_INVOKABLE void apply();
  // "Neue Regel", a tapped card, the card's switch and its delete button.
  Q_INVOKABLE void newRule();
  Q_INVOKABLE void editRule(const QString& id);
  Q_INVOKABLE void setEnabled(const QString& id, bool on);
  Q_INVOKABLE void remove(const QString& id);
  // A suggestion card's "Ausblenden", "Anpassen …" and "Übernehmen und … zuordnen".
  Q_INVOKABLE void dismiss(const QString& key);
  Q_INVOKABLE void adjust(const QString& key);
  Q_INVOKABLE void take(const QString& key);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  Store* store() const;
  void rebuild();
  void edit(const BankRule& rule);
  const BankRuleSuggestion* suggestion(const QString& key) const;
  QPointer<StoreContext> context_;
  bool complete_ = false;
  QString title_;
  bool canEdit_ = false;
  bool canApply_ = false;
  std::vector<BankRuleSuggestion> proposed_;
  std::map<std::string, std::size_t> counts_;  // transactions each rule fits, by id
  KeyedRowsModel* rules_;
  KeyedRowsModel* suggestionRows_;
  Asker asker_;
};

}  // namespace korvane::ui
