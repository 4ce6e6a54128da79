#pragma once

// "Belege an DATEV übertragen": the receipts of a period offered for DATEV
// Upload Mail, which of them to send, and what was sent before.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/datev/datev_upload.h"
#include "core/src/model/company_settings.h"
#include "data/src/attachment.h"
#include "data/src/store.h"
#include "mail/src/mail_service.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// One offered receipt; its key is kind + "/" + id.
struct UploadRow {
  std::string kind{};  // "doc" or "expense"
  std::string id{};
  std::string text{};
  LocalDateTime date{};
  std::string amount{};                  // German notation
  std::optional<Attachment> original{};  // a taken-over invoice's PDF
  std::string key() const { return kind + "/" + id; }
};

struct UploadRows {
  std::vector<UploadRow> rows{};  // invoices first, then expenses, each oldest first
  int expensesLeftOut = 0;        // without a receipt file
  int invoicesLeftOut = 0;        // taken over without the previous system's PDF
};
UploadRows datevUploadRows(Store& store, const Date& start, const Date& end);

// The keys preselected: an address for the kind, no earlier upload, not
// dated before `datevUploadFrom`.
std::set<std::string> uploadPreselection(const std::vector<UploadRow>& rows,
                                         const std::map<std::string, Store::DatevUpload>& uploads,
                                         const CompanySettings& company);

// "Zieladresse fehlt für Rechnungsausgang und Rechnungseingang: …", empty with both.
std::string missingAddressLine(const CompanySettings& company);
// "2 übernommene Rechnungen ausgelassen (Original im Vorsystem). 1 Ausgaben ohne …".
std::string leftOutLine(const UploadRows& rows);
// The second line of a row: earlier upload, original, sent another way.
std::string uploadRowNote(const UploadRow& row,
                          const std::map<std::string, Store::DatevUpload>& uploads,
                          const CompanySettings& company);

// One mail of an upload: its files with the names they carry in it.
struct UploadMail {
  OutgoingMail mail{};
  std::vector<DatevUploadItem> items{};
  std::vector<std::string> names{};  // unique within the mail, per item
};
// The mails of one kind ("doc" or "expense") to `address`, in batches; a
// blank address or a file too large for any mail gives a problem line.
std::vector<UploadMail> uploadMails(const std::string& kind, const std::string& address,
                                    std::vector<DatevUploadItem> items, const std::string& label,
                                    std::vector<std::string>& problems);

// "Belege an DATEV übertragen (…)": loads the period's receipts, sends the
// selected ones directly or as drafts and records what went out.
class DatevUploadModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canDirect READ canDirect NOTIFY changed)
  Q_PROPERTY(bool direct READ direct WRITE setDirect NOTIFY changed)
  Q_PROPERTY(QString senderText READ senderText NOTIFY changed)
  Q_PROPERTY(QString missingText READ missingText NOTIFY changed)
  Q_PROPERTY(QString leftOutText READ leftOutText NOTIFY changed)
  // {kind, header, state (Qt.CheckState), rows: [{key, title, amount, note, selected}]}
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
  Q_PROPERTY(bool canTest READ canTest NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QStringList problems READ problems NOTIFY changed)
  // The drafts question while it waits for "Noch nicht" or "Gesendet, vermerken".
  Q_PROPERTY(QString draftQuestion READ draftQuestion NOTIFY changed)

 public:
  explicit DatevUploadModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  bool loaded() const { return loaded_; }
  bool busy() const { return busy_; }
  bool canDirect() const;
  bool direct() const { return direct_; }
  void setDirect(bool on);
  QString senderText() const;
  QString missingText() const;
  QString leftOutText() const;
  QVariantList sections() const;
  int selectedCount() const { return static_cast<int>(selected_.size()); }
  bool canTest() const;
  QString status() const { return QString::fromStdString(status_); }
  QStringList problems() const;
  QString draftQuestion() const { return QString::fromStdString(draftQuestion_); }

  // The period: from `start` up to before `end`, as the reports page names it.
  void load(const Date& start, const Date& end, const std::string& label);
  Q_INVOKABLE void load(const QString& start, const QString& end, const QString& label);
  Q_INVOKABLE void toggle(const QString& key);
  Q_INVOKABLE void toggleSection(const QString& kind);
  Q_INVOKABLE void transfer();
  Q_INVOKABLE void sendTest();
  // The answer to the drafts question: only `sent` records the files.
  Q_INVOKABLE void answerDrafts(bool sent);

  const std::set<std::string>& selected() const { return selected_; }
  const std::vector<UploadRow>& rows() const { return rows_.rows; }

 signals:
  void storeContextChanged();
  void changed();

 private:
  QCoro::Task<void> transferTask();
  QCoro::Task<void> testTask();
  void finish(int mails, int files);
  Store* store() const { return context_ ? context_->store() : nullptr; }

  QPointer<StoreContext> context_;
  Date start_{}, end_{};
  std::string label_{};
  bool loaded_ = false;
  bool busy_ = false;
  bool direct_ = true;
  UploadRows rows_{};
  std::map<std::string, Store::DatevUpload> uploads_{};
  std::set<std::string> selected_{};
  std::string status_{};
  std::vector<std::string> problems_{};
  std::string draftQuestion_{};
  // Drafts made and not yet recorded: item, unique name, address.
  struct Remembered {
    DatevUploadItem item;
    std::string name;
    std::string to;
  };
  std::vector<Remembered> remembered_{};
  int draftMails_ = 0;
};

}  // namespace korvane::ui
