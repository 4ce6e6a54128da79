#pragma once

// Sending a sales document by mail: the mail dialog, the automatic sending
// without dialog, the signature a document mail gets, and the settings card
// "E-Mail-Versand (nur dieses Gerät)".

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "core/src/files/mail_signature.h"
#include "core/src/model/sales_doc.h"
#include "mail/src/mail_service.h"
#include "ui/documents/mail_recipients.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The service the screens use: the one of this run, or the one a test sets.
MailService& screenMailService();
void useMailService(MailService* service);

// The user's own signature from the preferences; none when missing, blank
// or unreadable.
std::optional<CustomSignature> customSignature(const UiPrefs& prefs);
// The mail with the own or the firm's signature (HTML body and inline images
// included); unchanged when `on` is false.
OutgoingMail withSignature(const Store& store, OutgoingMail mail, bool on);
// The body with the payment status: first paragraph, the status sentence,
// the last paragraph when there are two or more.
std::string mailStatusBody(const std::string& defaultBody, const SalesDoc& doc, const Decimal& paid,
                           const Decimal& open);
// A finalised document with the default texts, over SMTP, recorded as
// "SMTP, automatisch".
QCoro::Task<void> sendDocumentAutomatically(Store& store, SalesDoc& doc);

// Opens the mail dialog for the document over `page`; the entry point of
// the document editor.
void sendDocumentMail(QQuickItem* page, const SalesDoc& doc);
// Fills in the editor's entry point and makes the run's service over
// `secrets`; removes the draft folders of earlier runs.
void installMailHooks(CredentialStore& secrets);

class MailDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Opened by sendDocumentMail")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool draft READ draft CONSTANT)
  Q_PROPERTY(QString fromLine READ fromLine CONSTANT)
  Q_PROPERTY(QString to READ to WRITE setTo NOTIFY changed)
  Q_PROPERTY(QString cc READ cc WRITE setCc NOTIFY changed)
  // "Ungültige E-Mail-Adresse: …" for the first entry of the field that is no
  // address; empty while every entry is one.
  Q_PROPERTY(QString toError READ toError NOTIFY changed)
  Q_PROPERTY(QString ccError READ ccError NOTIFY changed)
  Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
  Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
  Q_PROPERTY(bool signatureOn READ signatureOn WRITE setSignatureOn NOTIFY changed)
  Q_PROPERTY(QString signatureTitle READ signatureTitle CONSTANT)
  Q_PROPERTY(QString signatureSubtitle READ signatureSubtitle CONSTANT)
  Q_PROPERTY(bool statusPossible READ statusPossible CONSTANT)
  Q_PROPERTY(bool statusShown READ statusShown NOTIFY changed)
  Q_PROPERTY(QString statusSubtitle READ statusSubtitle CONSTANT)
  // {name, title, checked}
  Q_PROPERTY(QVariantList attachments READ attachmentRows NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString smtpHint READ smtpHint CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(QString draftLabel READ draftLabel CONSTANT)
  Q_PROPERTY(MailSuggestionsModel* suggestions READ suggestions CONSTANT)

 public:
  // Prepares the state (the PDF rendered); throws what rendering throws.
  MailDialogModel(StoreContext* context, const SalesDoc& doc, QObject* parent = nullptr);

  QString title() const;
  bool draft() const { return !doc_.isFinal(); }
  QString fromLine() const;
  QString to() const { return to_; }
  void setTo(const QString& v);
  QString cc() const { return cc_; }
  void setCc(const QString& v);
  QString toError() const { return fieldError(to_); }
  QString ccError() const { return fieldError(cc_); }
  QString subject() const { return subject_; }
  void setSubject(const QString& v);
  QString body() const { return body_; }
  void setBody(const QString& v);
  bool signatureOn() const { return signatureOn_; }
  void setSignatureOn(bool on);
  QString signatureTitle() const;
  QString signatureSubtitle() const;
  bool statusPossible() const { return statusPossible_; }
  bool statusShown() const { return statusShown_; }
  QString statusSubtitle() const;
  QVariantList attachmentRows() const;
  QString error() const { return error_; }
  // The note about the missing SMTP access; empty while it is set up.
  QString smtpHint() const;
  bool busy() const { return busy_; }
  bool canSend() const;
  QString draftLabel() const;
  MailSuggestionsModel* suggestions() { return &suggestions_; }

  // The mail from the dialog's state, with the signature.
  OutgoingMail build() const;
  Q_INVOKABLE void setChecked(int index, bool on);
  Q_INVOKABLE void switchStatus(bool on);
  Q_INVOKABLE void send();
  Q_INVOKABLE void openDraft();
  Q_INVOKABLE void saveEml();
  // The coroutines behind the actions, for tests that await them.
  QCoro::Task<void> sendTask();
  QCoro::Task<void> draftTask();

  // Normalises an address text: split and joined with ", ".
  static std::string clean(const std::string& text);
  static QString fieldError(const QString& field);

 signals:
  void changed();
  // The dialog closes after a successful action.
  void finished();
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  struct Entry {
    MailAttachment attachment;
    bool own = false;
    bool checked = false;
  };
  Store* store() const;
  std::vector<Entry> ownEntries(bool withStatus) const;
  std::string defaultBodyFor(bool withStatus) const;
  // Busy on and the error cleared; busy off and the error shown, or the close.
  void begin();
  void end(const std::optional<std::string>& failure);
  QCoro::Task<void> doSend();
  QCoro::Task<void> doDraft();

  QPointer<StoreContext> context_;
  SalesDoc doc_;
  std::optional<ContactRecord> contact_;
  bool statusPossible_ = false;
  bool statusShown_ = false;
  std::vector<Entry> entries_;
  QString to_, cc_, subject_, body_;
  std::string defaultBody_, statusBody_;
  bool signatureOn_ = true;
  QString error_;
  bool busy_ = false;
  bool sentOnce_ = false;  // the server took it: never again from this dialog
  MailSuggestionsModel suggestions_;
};

// The card "E-Mail-Versand (nur dieses Gerät)".
class MailSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
  // "starttls", "ssl" or, only from stored settings, "none".
  Q_PROPERTY(QString security READ security WRITE setSecurity NOTIFY changed)
  Q_PROPERTY(QVariantList securityOptions READ securityOptions NOTIFY changed)
  Q_PROPERTY(int securityIndex READ securityIndex NOTIFY changed)
  Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
  Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
  Q_PROPERTY(bool passwordStored READ passwordStored NOTIFY changed)
  Q_PROPERTY(QString keyringProblem READ keyringProblem NOTIFY changed)
  Q_PROPERTY(bool signatureOn READ signatureOn WRITE setSignatureOn NOTIFY changed)
  Q_PROPERTY(bool hasCustomSignature READ hasCustomSignature NOTIFY changed)
  Q_PROPERTY(QString signatureTitle READ signatureTitle NOTIFY changed)
  Q_PROPERTY(QString signatureSubtitle READ signatureSubtitle NOTIFY changed)
  Q_PROPERTY(QString signatureName READ signatureName WRITE setSignatureName NOTIFY changed)
  Q_PROPERTY(QString fromName READ fromName WRITE setFromName NOTIFY changed)
  Q_PROPERTY(QString fromAddress READ fromAddress WRITE setFromAddress NOTIFY changed)
  Q_PROPERTY(QString firmName READ firmName NOTIFY changed)
  Q_PROPERTY(QString firmEmail READ firmEmail NOTIFY changed)
  Q_PROPERTY(bool bccSelf READ bccSelf WRITE setBccSelf NOTIFY changed)
  Q_PROPERTY(bool testing READ testing NOTIFY changed)
  Q_PROPERTY(bool canTest READ canTest NOTIFY changed)
  Q_PROPERTY(QString testMessage READ testMessage NOTIFY changed)
  Q_PROPERTY(bool testSuccess READ testSuccess NOTIFY changed)

 public:
  explicit MailSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString host() const;
  void setHost(const QString& v);
  QString security() const;
  void setSecurity(const QString& v);
  QVariantList securityOptions() const;
  // The row of `security` in securityOptions.
  int securityIndex() const;
  QString port() const;
  void setPort(const QString& v);
  QString user() const;
  void setUser(const QString& v);
  bool passwordStored() const { return passwordStored_; }
  // Why the password cannot be kept protected on this device, after a save
  // that failed for it; empty otherwise.
  QString keyringProblem() const { return keyringProblem_; }
  bool signatureOn() const;
  void setSignatureOn(bool on);
  bool hasCustomSignature() const;
  QString signatureTitle() const;
  QString signatureSubtitle() const;
  QString signatureName() const;
  void setSignatureName(const QString& v);
  QString fromName() const;
  void setFromName(const QString& v);
  QString fromAddress() const;
  void setFromAddress(const QString& v);
  QString firmName() const;
  QString firmEmail() const;
  bool bccSelf() const;
  void setBccSelf(bool on);
  bool testing() const { return testing_; }
  bool canTest() const;
  QString testMessage() const { return testMessage_; }
  bool testSuccess() const { return testSuccess_; }

  // Stores the typed password; an empty one does nothing. True when stored.
  Q_INVOKABLE bool storePassword(const QString& password);
  Q_INVOKABLE void removePassword();
  Q_INVOKABLE void testConnection();
  QCoro::Task<void> testTask();
  // The desktop mail program's signature names (none: the not-found note).
  Q_INVOKABLE QStringList signatureNames();
  Q_INVOKABLE void takeSignature(const QString& name);
  Q_INVOKABLE void removeCustomSignature();

 signals:
  void storeContextChanged();
  void changed();
  void notice(const QString& text, bool error);

 private:
  Store* store() const;
  // Persists the preferences; the card rebuilds from the repository.
  void _save();
  template <class F>
  void change(F&& edit);

  QPointer<StoreContext> context_;
  QMetaObject::Connection listening_;
  bool passwordStored_ = false;
  QString keyringProblem_;
  bool testing_ = false;
  QString testMessage_;
  bool testSuccess_ = false;
};

}  // namespace korvane::ui
