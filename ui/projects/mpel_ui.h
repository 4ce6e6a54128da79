#pragma once

// The project page's tab "MPEL": the positions of the bill of quantities
// against the billed, previously billed and checked quantities, each taken
// from the firm's own invoices and review or from a D11 file loaded for the
// column; the value sums, the check report and the exports. Nothing of the
// tab is stored.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/measure/d11.h"
#include "core/src/measure/mpel.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// A D11 file may be 50 MB.
inline constexpr qint64 kMaxD11Bytes = 50LL * 1024 * 1024;

// The firm's own quantities of the tab's three columns.
struct MpelOwnQuantities {
  OzQuantities billing;                  // the latest finalised progress or final invoice
  std::optional<OzQuantities> previous;  // the one before it
  std::optional<OzQuantities> checked;   // the review's approved quantities
};
MpelOwnQuantities mpelOwnQuantities(const Books& books, const Project& project,
                                    const SalesDocs& documents);
// "MPEL_" and the project's name, every run of other characters than A-Z,
// a-z, 0-9, "_" and "-" made one "_".
std::string mpelFileBase(const Project& project);

class MpelTabModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY inputChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY inputChanged)
  Q_PROPERTY(QQuickItem* page MEMBER page_ NOTIFY inputChanged)
  // {title, status, reset, off} of the three columns.
  Q_PROPERTY(QVariantList columns READ columns NOTIFY changed)
  Q_PROPERTY(bool onlyWithQuantity READ onlyWithQuantity WRITE setOnlyWithQuantity NOTIFY changed)
  Q_PROPERTY(bool onlySurplus READ onlySurplus WRITE setOnlySurplus NOTIFY changed)
  Q_PROPERTY(QString listTitle READ listTitle NOTIFY changed)
  Q_PROPERTY(QString surplusChip READ surplusChip NOTIFY changed)
  // {label, value, strong, error}
  Q_PROPERTY(QVariantList sums READ sums NOTIFY changed)
  Q_PROPERTY(QString reportTitle READ reportTitle NOTIFY changed)
  // {heading, lines}; empty when there is nothing to report.
  Q_PROPERTY(QVariantList report READ report NOTIFY changed)

 public:
  enum Role {
    OzRole = Qt::UserRole + 1,
    ShortTextRole,
    UnitRole,
    LvRole,
    BilledRole,
    IncreaseRole,
    CheckedRole,
    CheckedDiffersRole,
    PercentRole,
    StatusRole,
    StatusKindRole,
    PriceRole,
    BilledValueRole,
    SurplusValueRole
  };
  enum Column { billing, previous, checked };

  explicit MpelTabModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  QVariantList columns() const;
  bool onlyWithQuantity() const { return onlyWithQuantity_; }
  void setOnlyWithQuantity(bool on);
  bool onlySurplus() const { return onlySurplus_; }
  void setOnlySurplus(bool on);
  QString listTitle() const;
  QString surplusChip() const;
  QVariantList sums() const;
  QString reportTitle() const;
  QVariantList report() const;
  const MpelReport* mpel() const { return report_ ? &*report_ : nullptr; }

  // "D11-Datei laden": false (and an error notice) when the file is refused.
  Q_INVOKABLE bool loadD11(int column, const QUrl& file);
  bool loadD11Bytes(int column, const std::string& fileName, std::string_view bytes);
  // "Zurück auf Korvane-Daten" and "Spalte ohne Daten".
  Q_INVOKABLE void useOwn(int column);
  Q_INVOKABLE void switchOff(int column);
  // The export menu: {fileName, bytes} for "xlsx", "csv", "json", "txt".
  Q_INVOKABLE QVariantMap exportFile(const QString& kind) const;
  // "PDF (Mengen-/Preisermittlungsliste)".
  Q_INVOKABLE void showPdf();

 signals:
  void inputChanged();
  void changed();

 private:
  struct Col {
    std::string title{};
    std::shared_ptr<const D11File> file{};
    std::string fileName{};
    bool off = false;
  };
  void rebuild();
  const Project* project() const;
  QPointer<StoreContext> context_;
  QPointer<QQuickItem> page_;
  std::string projectId_;
  std::array<Col, 3> cols_{Col{"Abrechnungsmenge"}, Col{"Vorabrechnung"}, Col{"Geprüfte Menge"}};
  std::array<bool, 3> ownData_{};
  bool onlyWithQuantity_ = true;
  bool onlySurplus_ = false;
  std::optional<Project> project_;  // the report's positions point into this copy
  std::optional<MpelReport> report_;
  std::vector<std::size_t> shown_;
  bool complete_ = false;
};

}  // namespace korvane::ui
