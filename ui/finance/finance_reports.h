#pragma once

// The reports page ("Auswertungen und Steuern"): period, VAT figures, the
// overview beside the previous year, the result card (BWA, GuV, SuSa), the
// construction withholding tax card, the GoBD and controlling links, the
// exports for the tax consultant and the open items.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/ledger/datev_booking.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/reports.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/sales/books.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// ---- pure parts ----

enum class PeriodKind { month, quarter, year };

// A month, quarter or calendar year around `anchor`, the first day of a month.
struct ReportPeriod {
  PeriodKind kind = PeriodKind::month;
  Date anchor{};

  Date start() const;
  Date end() const;  // the first day after the period
  // "03/2025", "Q1/2025", "2025".
  std::string label() const;
  // The label with "-" for "/", for file names: "Q1-2025".
  std::string fileLabel() const;
  // Moved by `delta` periods; the anchor keeps its place in a quarter.
  ReportPeriod shifted(int delta) const;
};

// The label of a Kennzahl of the VAT return; empty outside the table.
std::string vatBoxLabel(std::string_view kennzahl);

// Revenue by invoice date, income received and expenses paid of [start, end).
struct Overview {
  Decimal revenue{};
  Decimal income{};
  Decimal expenses{};
};
Overview reportOverview(const Store& store, const Books& books, const Date& start, const Date& end);

// "", "neu", "+50,0 %", "-50,0 %".
std::string changeText(const Decimal& current, const Decimal& previous);

// One row of a comparison table.
struct CompareRow {
  std::string label{};
  Decimal current{};
  Decimal previous{};
  bool emphasised = false;
};
// The result card's rows of a mode ("bwa" or "guv"), paired by position.
std::vector<CompareRow> resultRows(const ResultReport& report, const ResultReport& previous,
                                   const std::string& mode);
// The CSV of the BWA or GuV view (LF line ends, not yet encoded).
std::string resultCsv(const std::vector<CompareRow>& rows, const ResultReport& report,
                      const std::string& label);
// "BWA_03-2025.csv", "GUV_Q1-2025.csv", "SUSA_2025.csv".
std::string resultFileName(const std::string& mode, const std::string& label);

// The construction withholding tax card of [start, end).
struct TaxCardLine {
  std::string label{};
  Decimal amount{};
};
struct ConstructionTaxCardView {
  std::optional<std::string> warning{};
  std::vector<TaxCardLine> missing{};
  std::vector<TaxCardLine> withheld{};
  std::vector<TaxCardLine> byClients{};
  Decimal withheldSum{};
  Decimal byClientsSum{};
  bool empty() const {
    return !warning && missing.empty() && withheld.empty() && byClients.empty();
  }
};
ConstructionTaxCardView constructionTaxCard(const Store& store, const Date& start, const Date& end,
                                            const Date& today);

// The DATEV booking batch of [start, end) in the firm's chart, as EXTF text.
std::string bookingBatchCsv(Store& store, const Date& start, const Date& end);

// ---- the receipts archive and the DATEV package ----

// A part of an archive path made safe: runs of characters other than
// letters, digits, "_" and "-" (and "." where `dots`) become one "_", and
// the part never starts with ".", so no path climbs out of its folder.
std::string archivePart(std::string_view text, bool dots);
// "Eingangsbelege/2025-03-07_M_ller_S_hne_Rechnung_17.pdf".
std::string receiptPath(const Date& day, std::string_view supplier, std::string_view fileName);

// What both exports read, copied on the application thread so that the
// worker needs nothing of the repository.
struct ArchiveInput {
  CompanySettings company{};
  // The exported ones and what their figures rest on (the credit notes
  // naming them, the period's taken-over invoices), in the books' order.
  std::vector<SalesDoc> documents{};
  std::vector<std::size_t> exported{};                   // the period's finalised ones, by index
  std::vector<std::optional<ContactRecord>> contacts{};  // per exported one
  std::vector<Expense> expenses{};                       // of the period
  std::vector<std::optional<std::pair<std::string, std::string>>> receipts{};  // per expense
  std::vector<CashBook> cashBooks{};
  Date start{}, end{};
  std::string label{};
};
// Read from the repository for [start, end); the package takes only the
// invoice-like documents not taken over from a previous system.
ArchiveInput archiveInput(Store& store, const Date& start, const Date& end,
                          const std::string& label, bool invoicesOnly);

struct ArchiveResult {
  std::string bytes{};
  std::size_t documents = 0;
  std::size_t expenses = 0;
  std::size_t bookings = 0;
  std::size_t files = 0;
};
// "Alle Belege als ZIP": PDFs with XRechnung files, receipts, both lists, the cash books.
ArchiveResult receiptsArchive(const ArchiveInput& in, const PdfResources& resources,
                              const LocalDateTime& now);
// The two lists of the archive as texts (before encoding); `paths` per expense.
std::string outgoingList(const ArchiveInput& in, const Books& books);
std::string incomingList(const ArchiveInput& in, const std::vector<std::string>& paths);

// The DATEV package: booking batch, "document.xml", the images, "Hinweise.txt".
struct PackageInput {
  ArchiveInput archive{};
  std::vector<DatevBooking> bookings{};  // as the repository gives them, with links
};
PackageInput packageInput(Store& store, const Date& start, const Date& end,
                          const std::string& label);
ArchiveResult datevPackage(const PackageInput& in, const PdfResources& resources,
                           const LocalDateTime& now);

// ---- the result card ----

class ResultCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
  Q_PROPERTY(bool showAccounts READ showAccounts WRITE setShowAccounts NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {label, current, previous, change, emphasised}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // {label, accounts: [{number, name, amount}]}
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
  // {account, debit, credit, balance}
  Q_PROPERTY(QVariantList susaRows READ susaRows NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)

 public:
  explicit ResultCardModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString mode() const { return QString::fromStdString(mode_); }
  void setMode(const QString& mode);
  bool showAccounts() const { return showAccounts_; }
  void setShowAccounts(bool on);
  QString title() const;
  QVariantList rows() const { return rows_; }
  QVariantList groups() const { return groups_; }
  QVariantList susaRows() const { return susaRows_; }
  QString note() const;

  // The page's period; both choices of the card stay.
  void setPeriod(const Date& start, const Date& end, const std::string& label);
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;
  const std::vector<SusaRow>& trialBalance() const { return susa_; }

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();

  QPointer<StoreContext> context_;
  std::string mode_ = "bwa";
  bool showAccounts_ = false;
  Date start_{}, end_{};
  std::string label_{};
  ResultReport report_{};
  std::vector<CompareRow> compare_{};
  std::vector<SusaRow> susa_{};
  QVariantList rows_, groups_, susaRows_;
};

// ---- the construction withholding tax card ----

class ConstructionTaxCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  // {label, amount}
  Q_PROPERTY(QVariantList missing READ missing NOTIFY changed)
  Q_PROPERTY(QVariantList withheld READ withheld NOTIFY changed)
  Q_PROPERTY(QVariantList byClients READ byClients NOTIFY changed)
  Q_PROPERTY(QString withheldSum READ withheldSum NOTIFY changed)
  Q_PROPERTY(QString byClientsSum READ byClientsSum NOTIFY changed)

 public:
  explicit ConstructionTaxCardModel(QObject* parent = nullptr) : QObject(parent) {}
  bool shown() const { return !view_.empty(); }
  QString warning() const;
  QVariantList missing() const;
  QVariantList withheld() const;
  QVariantList byClients() const;
  QString withheldSum() const;
  QString byClientsSum() const;
  void take(ConstructionTaxCardView view);
  const ConstructionTaxCardView& view() const { return view_; }

 signals:
  void changed();

 private:
  ConstructionTaxCardView view_;
};

// ---- the page ----

class ReportsPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // 0 month, 1 quarter, 2 year
  Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  // The period's first day and the first day after it, ISO, for the upload dialog.
  Q_PROPERTY(QString startIso READ startIso NOTIFY changed)
  Q_PROPERTY(QString endIso READ endIso NOTIFY changed)
  Q_PROPERTY(ResultCardModel* resultCard READ resultCard CONSTANT)
  Q_PROPERTY(ConstructionTaxCardModel* taxCard READ taxCard CONSTANT)
  Q_PROPERTY(QString vatTitle READ vatTitle NOTIFY changed)
  // {box, label, amount}
  Q_PROPERTY(QVariantList vatRows READ vatRows NOTIFY changed)
  // {label, amount, bold}
  Q_PROPERTY(QVariantList vatSums READ vatSums NOTIFY changed)
  Q_PROPERTY(QString overviewTitle READ overviewTitle NOTIFY changed)
  Q_PROPERTY(QVariantList overviewRows READ overviewRows NOTIFY changed)
  Q_PROPERTY(QString lockText READ lockText NOTIFY changed)
  Q_PROPERTY(bool financeRead READ financeRead NOTIFY changed)
  Q_PROPERTY(bool consultantMissing READ consultantMissing NOTIFY changed)
  Q_PROPERTY(QString sealingText READ sealingText NOTIFY changed)
  Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
  // the roles of DocTile
  Q_PROPERTY(QVariantList openItems READ openItems NOTIFY changed)
  Q_PROPERTY(QString openSum READ openSum NOTIFY changed)
  // Which of the books' and controlling's entry points are there.
  Q_PROPERTY(QVariantMap hooks READ hooks CONSTANT)

 public:
  explicit ReportsPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  int period() const { return static_cast<int>(period_.kind); }
  void setPeriod(int kind);
  QString label() const { return QString::fromStdString(period_.label()); }
  QString startIso() const { return QString::fromStdString(period_.start().toIso()); }
  QString endIso() const { return QString::fromStdString(period_.end().toIso()); }
  const ReportPeriod& reportPeriod() const { return period_; }
  ResultCardModel* resultCard() const { return card_; }
  ConstructionTaxCardModel* taxCard() const { return taxCard_; }
  QString vatTitle() const { return vatTitle_; }
  QVariantList vatRows() const { return vatRows_; }
  QVariantList vatSums() const { return vatSums_; }
  QString overviewTitle() const;
  QVariantList overviewRows() const { return overviewRows_; }
  QString lockText() const { return lockText_; }
  bool financeRead() const { return financeRead_; }
  bool consultantMissing() const { return consultantMissing_; }
  QString sealingText() const { return sealingText_; }
  QString openTitle() const;
  QVariantList openItems() const { return openItems_; }
  QString openSum() const { return openSum_; }
  QVariantMap hooks() const;

  Q_INVOKABLE void shift(int delta);
  // Buttons of the GoBD block and the controlling links, over `page`.
  Q_INVOKABLE void openAuditLog(QQuickItem* page);
  Q_INVOKABLE void procedureDoc(QQuickItem* page);
  Q_INVOKABLE void taxAudit(QQuickItem* page);
  Q_INVOKABLE void openLedger(QQuickItem* page);
  Q_INVOKABLE void openLiquidity(QQuickItem* page);
  Q_INVOKABLE void openControlling(QQuickItem* page);
  // "DATEV-Buchungsstapel exportieren".
  Q_INVOKABLE void exportBookings(QQuickItem* page);
  // "Alle Belege als ZIP (…)" and "DATEV-Paket mit Belegbildern": built on a
  // worker; saved and told only while `page` is still shown.
  Q_INVOKABLE void exportArchive(QQuickItem* page);
  Q_INVOKABLE void exportPackage(QQuickItem* page);
  // Starts the period at the month of this day (tests).
  void setAnchor(const Date& day);

 signals:
  void storeContextChanged();
  void changed();

 private:
  // Every block; after a move of the period only, the open items stay.
  void rebuild(bool storeChanged = true);

  QPointer<StoreContext> context_;
  ReportPeriod period_{};
  bool complete_ = false;
  ResultCardModel* card_;
  ConstructionTaxCardModel* taxCard_;
  QString vatTitle_, lockText_, sealingText_, openSum_;
  QVariantList vatRows_, vatSums_, overviewRows_, openItems_;
  bool financeRead_ = false;
  bool consultantMissing_ = true;
  std::optional<Date> openItemsDay_{};  // the day the open items were made, while they hold
};

// The rows of a comparison table for QML: {label, current, previous, change, emphasised}.
QVariantList compareRowsFor(const std::vector<CompareRow>& rows);

}  // namespace korvane::ui
