#pragma once

// What the books screens share: balances with their side, rates without
// ",00", the one CSV writer of their exports, file names and chosen files.

#include <QAbstractListModel>
#include <QByteArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"

namespace korvane::ui {

class StoreContext;

// A balance with its side: "1.234,00 S" (zero included) or "50,00 H".
std::string sideAmount(const Decimal& balance);
// A percentage as fmtDe without its first ",00": 19 gives "19", 5.5 "5,50".
std::string rateText(const Decimal& rate);

// One dense row as the tab lists draw it; made when the view asks for it.
struct BookRow {
  QString leading{};
  QString title{};
  QString subtitle{};
  QString trailing{};         // plain
  QString strong{};           // semi-bold, after `trailing`
  QString key{};              // the account or booking the row stands for
  QVariantList menu{};        // {value, label} of a booking row's menu
  bool leadingMuted = false;  // a preview: italic and muted
  bool struck = false;
  bool tappable = false;
  bool error = false;
};

class BookRowsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    LeadingRole = Qt::UserRole + 1,
    LeadingMutedRole,
    TitleRole,
    SubtitleRole,
    TrailingRole,
    StrongRole,
    KeyRole,
    MenuRole,
    StruckRole,
    TappableRole,
    ErrorRole
  };
  explicit BookRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  virtual BookRow row(int i) const = 0;

 signals:
  void countChanged();

 protected:
  virtual int size() const = 0;
  // Around every change of what size() and row() give.
  void begin() { beginResetModel(); }
  void finish() {
    endResetModel();
    emit countChanged();
  }
};

// Lines of ";"-separated cells, each ended by CR LF; texts in double quotes
// with inner quotes doubled and line breaks as blanks.
class CsvLines {
 public:
  CsvLines& cell(std::string_view raw);
  CsvLines& text(std::string_view text);
  CsvLines& amount(const Decimal& v);  // fmtDe with its sign
  void end();
  const std::string& str() const { return out_; }
  // encodeAnsi of the lines, for the save dialog.
  QByteArray bytes() const;

 private:
  std::string out_;
  bool fresh_ = true;
};

// encodeAnsi of a text, for the save dialog.
QByteArray ansiBytes(std::string_view text);

// The file name the save dialog offers: the stem made safe, then the ending.
QString fileName(std::string_view stem, std::string_view ending);

// Files the user chooses for an import are read only up to this size.
inline constexpr std::int64_t kChosenFileLimit = 64LL * 1024 * 1024;
// The bytes of the chosen file, or none after an error notice (too big, unreadable).
std::optional<QByteArray> readChosenFile(StoreContext* context, const QUrl& file);

// The repository of the item a hook was called with: its own `storeContext`
// or that of the nearest enclosing item (a card calls for its page), else
// that of the window's shell.
StoreContext* storeContextOf(QQuickItem* item);

// Pushes a page of this module ("LedgerPage.qml") over the main window, by
// the shell of `page`.
void pushPage(QQuickItem* page, const char* qml);

// The QML engine of that item, or of its window (the overlay is no QML item).
QQmlEngine* engineOf(QQuickItem* item);

// The dates of the period the ledger page shows: the fiscal year that begins
// in `year` for month 0, else the calendar month of `year`.
std::pair<Date, Date> ledgerPeriod(int year, int month, int fiscalYearStartMonth);
// The last day of the month before the one of `day`.
Date endOfPreviousMonth(const Date& day);

}  // namespace korvane::ui
