#pragma once

// The card "Fristen nach VOB/B" of the billing tab: the project's VOB/B
// terms and event dates, and the deadlines that follow from them.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/measure/vob_deadlines.h"
#include "ui/projects/projects.h"

namespace korvane::ui {

// The choices of a drop-down with the stored value first when it is not
// among them, so that what is shown is what the deadlines use.
std::vector<std::int64_t> vobChoices(const std::vector<std::int64_t>& choices, std::int64_t stored);
// "erledigt", "offen", "bald", "abgelaufen", "Hinweis".
std::string deadlineChipText(DeadlineState state);

class VobDeadlinesModel : public ProjectPart {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  // {key, label, width, choices (texts), index}
  Q_PROPERTY(QVariantList selects READ selects NOTIFY changed)
  // {key, label, has, date}
  Q_PROPERTY(QVariantList dates READ dates NOTIFY changed)
  // {date, state, chip, title, emphasised, detail}
  Q_PROPERTY(QVariantList deadlines READ deadlines NOTIFY changed)

 public:
  explicit VobDeadlinesModel(QObject* parent = nullptr) : ProjectPart(parent) {}
  bool enabled() const;
  QVariantList selects() const;
  QVariantList dates() const;
  QVariantList deadlines() const;

  Q_INVOKABLE void setEnabled(bool enabled);
  // The choice at `index` of the drop-down `key`.
  Q_INVOKABLE void choose(const QString& key, int index);
  Q_INVOKABLE void setDate(const QString& key, const QDate& date);
  Q_INVOKABLE void clearDate(const QString& key);

 private:
  void change(const std::function<void(VobTerms&)>& edit);
};

}  // namespace korvane::ui
