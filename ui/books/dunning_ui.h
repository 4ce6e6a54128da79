#pragma once

// "Mahnvorschläge": the invoices due for their next reminder, by customer,
// and the run that writes the letters (one per customer or per invoice),
// delivers them as a ZIP file, as drafts in the mail program or over SMTP,
// and records each reminder on its invoice once its letter went out.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/dunning.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Books;
class Store;
}  // namespace korvane

namespace korvane::ui {

enum class DunningOutput { zip, outlook, smtp };

// The documents of one customer: its contact, else its buyer name
// trimmed and lower-cased.
std::string customerKey(const SalesDoc& doc);

// Body and subject of the mail of one letter.
std::pair<std::string, std::string> reminderMailText(const CompanySettings& company,
                                                     const Books& books,
                                                     const SalesDocs& documents,
                                                     const ReminderEntry& entry);

struct DunningGroup {
  std::string key;
  std::vector<DunningProposal> proposals;
};
// The proposals by customer, the groups in the order of their first proposal.
std::vector<DunningGroup> groupProposals(std::vector<DunningProposal> proposals);

struct DunningLetter {
  std::string fileName;
  std::string pdf;                      // once rendered
  std::function<std::string()> render;  // the PDF from values alone, for a worker
  std::vector<std::pair<SalesDoc, ReminderEntry>> records;  // recorded once delivered
  std::optional<ContactRecord> contact;
  ReminderEntry entry;  // the letter's as a whole, for the mail text
};

struct DunningChoices {
  std::set<std::string> selection;         // document ids
  std::map<std::string, bool> collective;  // by customer key; absent: on
  bool interest = false;
  Decimal baseRate = Decimal::parse("1.27");
};

// The letters of a run, in group order, as of `now`, their PDFs still to
// render. File names are safe for any archive and distinct within the run
// ("_2", "_3" before ".pdf").
std::vector<DunningLetter> dunningLetters(Store& store, const std::vector<DunningGroup>& groups,
                                          const DunningChoices& choices, const LocalDateTime& now);

class DunningPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString createText READ createText NOTIFY changed)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(int proposalCount READ proposalCount NOTIFY changed)
  Q_PROPERTY(QString periodText READ periodText NOTIFY changed)
  // {value, label, enabled}
  Q_PROPERTY(QVariantList outputs READ outputs NOTIFY changed)
  Q_PROPERTY(int output READ output NOTIFY changed)
  Q_PROPERTY(bool interest READ interest NOTIFY changed)
  Q_PROPERTY(QString baseRate READ baseRate NOTIFY changed)
  // {key, title, showCollective, collective,
  //  rows: [{id, title, subtitle, exhausted, warn, checked}]}
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

 public:
  explicit DunningPageModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  QString createText() const;
  bool canCreate() const { return selectedCount() > 0 && !busy_; }
  bool busy() const { return busy_; }
  int proposalCount() const { return proposalCount_; }
  QString periodText() const;
  QVariantList outputs() const;
  int output() const { return static_cast<int>(output_); }
  bool interest() const { return choices_.interest; }
  QString baseRate() const;
  QVariantList groups() const;
  const DunningChoices& choices() const { return choices_; }

  Q_INVOKABLE void setSelected(const QString& docId, bool on);
  Q_INVOKABLE void setCollective(const QString& key, bool on);
  Q_INVOKABLE void setOutput(int output);
  Q_INVOKABLE void setInterest(bool on);
  // As typed; empty or unreadable is 0. Does not rebuild the page.
  Q_INVOKABLE void setBaseRate(const QString& text);
  // "Mahnungen erstellen": with the ZIP output `saveFile` follows, and the
  // page answers with `zipSaved`.
  Q_INVOKABLE void create();
  Q_INVOKABLE void zipSaved(bool saved);

 signals:
  void storeContextChanged();
  void changed();
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  int selectedCount() const;
  void rebuild();
  void finish(std::size_t counted, const std::vector<std::string>& notes, bool keepSelection);
  // Clears busy and builds the page if the run changed the repository.
  void endRun();
  // Ends the run with "Fehler: " and the message.
  void fail(const std::string& message);
  void offerZip(std::vector<DunningLetter> letters, const LocalDateTime& now);
  void deliverByMail(std::vector<DunningLetter> letters, DunningOutput output);
  friend struct DunningRun;
  QPointer<StoreContext> context_;
  bool complete_ = false;
  bool initialised_ = false;
  bool busy_ = false;
  bool stale_ = false;  // the repository changed while busy
  DunningOutput output_ = DunningOutput::zip;
  DunningChoices choices_;
  int proposalCount_ = 0;
  std::vector<DunningGroup> groups_;
  std::vector<DunningLetter> pending_;  // the letters of the ZIP awaiting its save
};

// Pushes the dunning page over the main window.
void openDunning(QQuickItem* page);

}  // namespace korvane::ui
