/*
 * Builds the mail that carries a document, sends it by SMTP or hands it over as a draft, and keeps
 * the mail preferences that this depends on. The dialog model takes a copy of the document, lets
 * the user edit the fields and tick attachments, and turns that state into one outgoing mail at
 * the moment of sending, drafting or saving. The automatic sending does the same without a dialog.
 * Both add the signature in one shared step and, after an SMTP send, record the sent bytes with
 * the document. The settings card writes to the same preferences in the store that the dialog
 * reads. Sending, drafting and testing are coroutines, so a model can be deleted while its task is
 * still waiting.
 */
#include "ui/settings/mail_ui.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>
#include <cmath>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/render/render.h"
#include "data/src/store.h"
#include "mail/src/outlook_signature_io.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"

namespace korvane::ui {

namespace {

// Borrowed, never deleted here. While it is null, the screens use mailService().
MailService* testService = nullptr;

#ifdef _WIN32
constexpr const char* kMailDraftButton = "Als Outlook-Entwurf öffnen";
constexpr const char* kSmtpHintText =
    "Für „Senden“ direkt aus Korvane in den Einstellungen unter „E-Mail-Versand“ den SMTP-Zugang "
    "eintragen. Bis dahin geht nur der Outlook-Entwurf, gesendet wird dann in Outlook.";
#else
constexpr const char* kMailDraftButton = "Als Entwurf im Mailprogramm öffnen";
constexpr const char* kSmtpHintText =
    "Für „Senden“ direkt aus Korvane in den Einstellungen unter „E-Mail-Versand“ den SMTP-Zugang "
    "eintragen. Bis dahin geht nur der Entwurf im Mailprogramm, gesendet wird dann dort.";
#endif

// Its plain text without the first line ("-- "), the first two non-blank
// lines joined by " · ".
std::string signatureLine(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = text.find('\n');
  // The first line is dropped whole, so a text without a line break yields nothing. "--
  // \nVertrieb\n\nMusterfirma\nTelefon" gives "Vertrieb · Musterfirma": the blank line is skipped
  // and the loop stops at two lines.
  start = start == std::string::npos ? text.size() : start + 1;
  while (start < text.size() && lines.size() < 2) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trimSpace(std::string_view(text).substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    // Steps past the line break. After the last line this lies beyond the end of the text and ends
    // the loop.
    start = end + 1;
  }
  return lines.empty() ? std::string() : lines.size() == 1 ? lines[0] : lines[0] + " · " + lines[1];
}

std::string docLabelNumber(const SalesDoc& doc) {
  return std::string(label(doc.type)) + " " + doc.displayNumber();
}

// Rounds up, so a small file never shows as 0 KB: 1 byte gives 1024 / 1024 = 1, 1024 bytes give 1,
// 1025 bytes give 2048 / 1024 = 2. Only an empty file gives 0.
std::string sizeKb(std::size_t bytes) { return std::to_string((bytes + 1023) / 1024); }

MailAttachment attachmentOf(const Attachment& a, const std::string& bytes) {
  return {a.name, a.mime, Bytes(bytes.begin(), bytes.end()), std::nullopt};
}

}  // namespace

// The pointer is looked up on each call, so a change through useMailService counts from the next
// call on. Whoever passes a service keeps it alive as long as it is set; null goes back to
// mailService().
MailService& screenMailService() { return testService ? *testService : mailService(); }
void useMailService(MailService* service) { testService = service; }

// ---- Signatures ----

std::optional<CustomSignature> customSignature(const UiPrefs& prefs) {
  if (!prefs.mailSignatureCustom) return std::nullopt;
  // A damaged stored signature is left in place but not used: the screens
  // read it while they draw, where a throw would end the program.
  try {
    return CustomSignature::fromJson(*prefs.mailSignatureCustom);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Takes the mail by value and returns the extended one. When off, text, HTML and attachments stay
// as they came. Apply it once per mail, as a second pass would append the signature again.
OutgoingMail withSignature(const Store& store, OutgoingMail mail, bool on) {
  if (!on) return mail;
  // A copy of its own, because mail.body is overwritten below while this text is still needed.
  const std::string body(trimSpaceEnd(mail.body));
  const CompanySettings& company = store.company();
  if (auto own = customSignature(store.ui)) {
    // The HTML has to be made first: it starts from the body without a signature. After the next
    // line mail.body already contains the signature text, and the HTML would show it twice.
    mail.html = MailSignature::htmlWith(mail.body, *own);
    mail.body = body + "\n\n" + own->text;
    for (const auto& image : own->images) mail.attachments.push_back(image);
  } else {
    mail.html = MailSignature::html(mail.body, company, store.ui.mailSignatureName);
    mail.body = body + "\n\n" + MailSignature::text(company, store.ui.mailSignatureName);
    if (auto logo = MailSignature::logo(company)) mail.attachments.push_back(*logo);
  }
  return mail;
}

// Keeps the first and the last paragraph of the default text and puts the payment status in place
// of what lies between. "A\n\nB\n\nC" becomes A, status, C; "A\n\nC" keeps both around the status;
// a lone "A" gets the status after it and no closing paragraph.
std::string mailStatusBody(const std::string& defaultBody, const SalesDoc& doc, const Decimal& paid,
                           const Decimal& open) {
  std::vector<std::string> paragraphs;
  std::size_t start = 0;
  while (true) {
    std::size_t end = defaultBody.find("\n\n", start);
    // For the last paragraph the length is npos, which substr takes as "to the end".
    paragraphs.push_back(defaultBody.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // The loop stores at least one paragraph, even for an empty text, so front() exists.
  std::string out = paragraphs.front() + "\n\nanbei erhalten Sie eine Kopie der " +
                    docLabelNumber(doc) +
                    " mit dem aktuellen Zahlungsstand. Bereits bezahlt: " + eur(paid) +
                    ", noch offen: " + eur(open) + ".\nBitte überweisen Sie den offenen Betrag.";
  if (paragraphs.size() >= 2) out += "\n\n" + paragraphs.back();
  return out;
}

// Throws before anything is sent if the document is not final or has no recipient. The store and
// the document are references used again after the wait, so the caller must keep both alive until
// the task ends.
QCoro::Task<void> sendDocumentAutomatically(Store& store, SalesDoc& doc) {
  if (!doc.isFinal()) throw StateError("Nur abgeschlossene Belege werden gesendet.");
  const ContactRecord* contact = store.contact(doc.contactId);
  DocumentRenderer renderer(store.books(), Resources::pdf());
  OutgoingMail mail;
  mail.to = renderer.mailTo(doc, contact);
  if (trimSpace(mail.to).empty()) throw StateError("Keine E-Mail-Adresse beim Kunden hinterlegt.");
  mail.subject = renderer.mailSubject(doc, contact);
  mail.body = renderer.mailBody(doc, contact);
  // The last argument asks for the copy with payment status; automatic mails go out without it.
  mail.attachments = renderer.mailAttachments(doc, contact, false);
  mail = withSignature(store, std::move(mail), store.ui.mailSignature);
  const std::string id = doc.id;
  Bytes sent = co_await screenMailService().send(store.ui, store.company(), mail);
  // Looked up again by number after the wait, since the stored document may have been replaced or
  // removed meanwhile. If it is gone, the caller's document is used for the record.
  SalesDoc* stored = store.doc(id);
  store.saveSentMail(stored ? *stored : doc,
                     std::string_view(reinterpret_cast<const char*>(sent.data()), sent.size()),
                     mail.subject, MailDialogModel::clean(mail.to), "SMTP, automatisch");
}

// ---- The dialog ----

void sendDocumentMail(QQuickItem* page, const SalesDoc& doc) {
  // Without a window, a store or a QML engine there is nowhere to show the dialog, so the call
  // does nothing. The page must offer its context as the property "storeContext".
  if (!page || !page->window()) return;
  auto* context = page->property("storeContext").value<StoreContext*>();
  if (!context || !context->store()) return;
  QQmlEngine* engine = qmlEngine(page);
  if (!engine) return;
  // Owns the model until the dialog exists, so the early returns below free it.
  std::unique_ptr<MailDialogModel> model;
  try {
    model = std::make_unique<MailDialogModel>(context, doc);
  } catch (const std::exception& e) {
    // Preparing the mail reads the books and renders attachments, which can throw. The user then
    // gets the message instead of a half-filled dialog.
    context->toast(qstr(e.what()), true);
    return;
  }
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/MailDialog.qml"));
  QQuickItem* host = page->window()->contentItem();
  // The model is passed as an initial property so that the dialog's bindings find it when they are
  // first evaluated.
  QObject* dialog =
      component.createWithInitialProperties({{"model", QVariant::fromValue(model.get())},
                                             {"parent", QVariant::fromValue(host)},
                                             {"storeContext", QVariant::fromValue(context)}});
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // Ownership moves to the dialog only now that it exists; the model is deleted together with it.
  model.release()->setParent(dialog);
  // Owned by the window; gone once it closes.
  dialog->setParent(host);
  // Connected by name, because the dialog is known here only as a QObject. deleteLater waits for
  // the event loop, so the dialog is not destroyed inside its own signal.
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  QMetaObject::invokeMethod(dialog, "open");
}

void installMailHooks(CredentialStore& secrets) {
  // Static, since useMailService stores just the pointer and the service has to outlive this call.
  static std::unique_ptr<MailService> service;
  service = std::make_unique<MailService>(secrets);
  useMailService(service.get());
  MailService::_removeOldDraftFolders();
  screenHooks().sendDocumentMail = sendDocumentMail;
}

// Splits the address text and joins the parts with ", ", so the mail and its record carry one
// uniform form. No addresses give an empty string.
std::string MailDialogModel::clean(const std::string& text) {
  std::string out;
  for (const auto& a : OutgoingMail::split(text)) out += (out.empty() ? "" : ", ") + a;
  return out;
}

// Uses the address parser as the check: its FormatError message is the field's text, and an empty
// result means no objection. Other exceptions pass through.
QString MailDialogModel::fieldError(const QString& field) {
  try {
    parseAddressList(ss(field));
  } catch (const FormatError& e) {
    return qstr(e.what());
  }
  return {};
}

// Needs a context with an open store, as the initialiser list already reads its contacts;
// sendDocumentMail checks this first. Document and contact are kept as copies, so the dialog does
// not depend on the store's own objects. Throws if rendering fails.
MailDialogModel::MailDialogModel(StoreContext* context, const SalesDoc& doc, QObject* parent)
    : QObject(parent),
      context_(context),
      doc_(doc),
      suggestions_(mailSuggestions(context->store()->contacts)) {
  Store& s = *context->store();
  if (const ContactRecord* c = s.contact(doc.contactId)) contact_ = *c;
  const ContactRecord* contact = contact_ ? &*contact_ : nullptr;
  DocumentRenderer renderer(s.books(), Resources::pdf());
  statusPossible_ = renderer.canShowPaymentStatus(doc_);
  // The dialog opens with the payment status on only if the document allows it and an amount above
  // zero is still open.
  statusShown_ = statusPossible_ && s.books().openOf(doc_).sign() > 0;
  // The generated files come first, since the loop below compares the stored attachments with
  // them.
  entries_ = ownEntries(statusShown_);
  for (const Attachment& a : s.attachments("doc", doc_.id)) {
    std::optional<std::string> bytes;
    try {
      bytes = s.attachmentBytes(a);
    } catch (const std::exception&) {
    }
    // An attachment that can't be read is left out, and the dialog opens with the others.
    if (!bytes) continue;
    // A stored attachment named like a generated file is dropped. Two stored ones with the same
    // name both stay. Those added start unticked, while generated files start ticked.
    bool clash = std::any_of(entries_.begin(), entries_.end(),
                             [&](const Entry& e) { return e.own && e.attachment.name == a.name; });
    if (!clash) entries_.push_back({attachmentOf(a, *bytes), false, false});
  }
  to_ = qstr(renderer.mailTo(doc_, contact));
  subject_ = qstr(renderer.mailSubject(doc_, contact));
  defaultBody_ = renderer.mailBody(doc_, contact);
  // Both texts are kept for the whole dialog: switchStatus compares the body with them to see
  // whether the user has edited it.
  statusBody_ = statusPossible_ ? mailStatusBody(defaultBody_, doc_, s.books().paidOf(doc_),
                                                 s.books().openOf(doc_))
                                : defaultBody_;
  body_ = qstr(statusShown_ ? statusBody_ : defaultBody_);
  signatureOn_ = s.ui.mailSignature;
}

Store* MailDialogModel::store() const { return context_ ? context_->store() : nullptr; }

// Returns a new list instead of changing entries_, so a failed rendering leaves the shown list
// alone. Requires an open store.
std::vector<MailDialogModel::Entry> MailDialogModel::ownEntries(bool withStatus) const {
  Store& s = *store();
  DocumentRenderer renderer(s.books(), Resources::pdf());
  std::vector<Entry> out;
  for (auto& a : renderer.mailAttachments(doc_, contact_ ? &*contact_ : nullptr, withStatus))
    out.push_back({std::move(a), true, true});
  return out;
}

QString MailDialogModel::title() const { return qstr(docLabelNumber(doc_) + " per E-Mail"); }

QString MailDialogModel::fromLine() const {
  Store* s = store();
  return s ? qstr("Von: " + MailService::fromAddress(s->ui, s->company())) : QString();
}

// An unchanged value sends no signal; otherwise a field that writes back its own text would set
// off another round of updates. The setters below follow the same rule.
void MailDialogModel::setTo(const QString& v) {
  if (v == to_) return;
  to_ = v;
  emit changed();
}
void MailDialogModel::setCc(const QString& v) {
  if (v == cc_) return;
  cc_ = v;
  emit changed();
}
void MailDialogModel::setSubject(const QString& v) {
  if (v == subject_) return;
  subject_ = v;
  emit changed();
}
void MailDialogModel::setBody(const QString& v) {
  if (v == body_) return;
  body_ = v;
  emit changed();
}
void MailDialogModel::setSignatureOn(bool on) {
  if (on == signatureOn_) return;
  signatureOn_ = on;
  emit changed();
}

// Same order as in withSignature: a custom signature wins, and the company logo matters only for
// the generated one.
QString MailDialogModel::signatureTitle() const {
  Store* s = store();
  if (!s) return {};
  if (customSignature(s->ui)) return "Eigene Signatur anhängen";
  if (MailSignature::logo(s->company())) return "Signatur mit Firmenlogo anhängen";
  return "Signatur anhängen";
}

QString MailDialogModel::signatureSubtitle() const {
  Store* s = store();
  if (!s) return {};
  auto own = customSignature(s->ui);
  return qstr(
      signatureLine(own ? own->text : MailSignature::text(s->company(), s->ui.mailSignatureName)));
}

// The amounts are read from the books on each call, whereas the text in statusBody_ keeps those
// from when the dialog opened.
QString MailDialogModel::statusSubtitle() const {
  Store* s = store();
  if (!s || !statusPossible_) return {};
  return qstr("Bereits bezahlt " + eur(s->books().paidOf(doc_)) + ", noch offen " +
              eur(s->books().openOf(doc_)) +
              ". Die Kopie enthält keine E-Rechnung, die XRechnung wird dann nicht mitgeschickt.");
}

// Rows keep the order of entries_, because setChecked takes the row's index.
QVariantList MailDialogModel::attachmentRows() const {
  QVariantList out;
  for (const auto& e : entries_)
    out << QVariantMap{
        {"name", qstr(e.attachment.name)},
        {"title", qstr(e.attachment.name + " (" + sizeKb(e.attachment.data.size()) + " KB)")},
        {"checked", e.checked}};
  return out;
}

QString MailDialogModel::smtpHint() const {
  Store* s = store();
  return s && !s->ui.smtpConfigured() ? QString(kSmtpHintText) : QString();
}

// sendTask asks this too, so a second click does nothing while a send is running or after the
// server has accepted the mail.
bool MailDialogModel::canSend() const {
  Store* s = store();
  // An address the field marks as invalid is the mail service's to refuse,
  // with its message in the dialog; the field's mark only warns.
  return s && !busy_ && !sentOnce_ && doc_.isFinal() && s->ui.smtpConfigured() &&
         !to_.trimmed().isEmpty();
}

QString MailDialogModel::draftLabel() const { return kMailDraftButton; }

// Takes a snapshot of the fields and the ticked attachments; later edits don't reach a mail that
// has already been built.
OutgoingMail MailDialogModel::build() const {
  OutgoingMail mail;
  mail.to = clean(ss(to_));
  mail.cc = clean(ss(cc_));
  mail.subject = ss(subject_);
  mail.body = ss(body_);
  for (const auto& e : entries_)
    if (e.checked) mail.attachments.push_back(e.attachment);
  return withSignature(*store(), std::move(mail), signatureOn_);
}

void MailDialogModel::setChecked(int index, bool on) {
  // The index comes from QML and may belong to a list that has since changed; one out of range is
  // ignored.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  entries_[static_cast<std::size_t>(index)].checked = on;
  emit changed();
}

void MailDialogModel::switchStatus(bool on) {
  if (!statusPossible_ || on == statusShown_ || busy_) return;
  busy_ = true;
  error_.clear();
  emit changed();
  try {
    // Rendered before anything is changed: if it throws, the body, the switch and the attachment
    // list still fit together.
    std::vector<Entry> own = ownEntries(on);
    const std::string& oldDefault = statusShown_ ? statusBody_ : defaultBody_;
    // Only an untouched text is exchanged; anything the user typed stays. The comparison needs the
    // old statusShown_, so the switch is set after it.
    if (ss(body_) == oldDefault) body_ = qstr(on ? statusBody_ : defaultBody_);
    statusShown_ = on;
    // Stored attachments keep their ticks. The generated ones are replaced and come back at the
    // front, ticked, even if the user had unticked them.
    std::erase_if(entries_, [](const Entry& e) { return e.own; });
    entries_.insert(entries_.begin(), own.begin(), own.end());
  } catch (const std::exception& e) {
    error_ = qstr(e.what());
  }
  busy_ = false;
  emit changed();
}

void MailDialogModel::begin() {
  busy_ = true;
  error_.clear();
  emit changed();
}

// Counterpart of begin(). finished() comes last and only on success; after a failure the dialog
// stays usable and shows the message.
void MailDialogModel::end(const std::optional<std::string>& failure) {
  busy_ = false;
  if (failure) error_ = qstr(*failure);
  emit changed();
  if (!failure) emit finished();
}

QCoro::Task<void> MailDialogModel::sendTask() {
  if (!canSend()) co_return;
  // The dialog may be closed and this model deleted during the wait. The guard then reads null,
  // and end() is not called on a dead object.
  QPointer<MailDialogModel> self(this);
  begin();
  std::optional<std::string> failure;
  try {
    co_await doSend();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (self) end(failure);
}

// What is needed after the wait is held in locals, because the members are gone once the dialog
// has been deleted. The record and the toast then still happen.
QCoro::Task<void> MailDialogModel::doSend() {
  Store* s = store();
  QPointer<MailDialogModel> self(this);
  QPointer<StoreContext> context = context_;
  const std::string id = doc_.id;
  const OutgoingMail mail = build();
  const Bytes sent = co_await screenMailService().send(s->ui, s->company(), mail);
  // The server took it: this dialog never sends it again, whatever follows.
  if (self) sentOnce_ = true;
  // Fetched only now, since a pointer taken before the wait might no longer be valid.
  SalesDoc* stored = s->doc(id);
  try {
    if (!stored) throw StateError("Der Beleg ist nicht mehr gespeichert.");
    s->saveSentMail(*stored,
                    std::string_view(reinterpret_cast<const char*>(sent.data()), sent.size()),
                    mail.subject, mail.to, "SMTP");
  } catch (const std::exception& e) {
    // Says plainly that the mail went out, so a failed record isn't mistaken for a failed send.
    // sentOnce_ is already set and keeps the button off.
    throw StateError("Die E-Mail wurde gesendet, aber nicht beim Beleg vermerkt: " +
                     std::string(e.what()));
  }
  if (self) doc_.sentAt = stored->sentAt;
  if (context) context->toast(qstr("E-Mail an " + mail.to + " gesendet"));
}

// Asks for less than sendTask: no SMTP access, no final document and no recipient are needed, and
// it can be repeated.
QCoro::Task<void> MailDialogModel::draftTask() {
  if (!store() || busy_) co_return;
  QPointer<MailDialogModel> self(this);
  begin();
  std::optional<std::string> failure;
  try {
    co_await doDraft();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (self) end(failure);
}

QCoro::Task<void> MailDialogModel::doDraft() {
  Store* s = store();
  QPointer<MailDialogModel> self(this);
  const std::string id = doc_.id;
  // Read before the wait, as doc_ belongs to the dialog. A document that isn't final gets its
  // draft but no entry in the store.
  const bool final = doc_.isFinal();
  const std::string to(trimSpace(ss(to_)));
  co_await screenMailService().outlookDraft(MailService::fromAddress(s->ui, s->company()), build());
  if (!final) co_return;
  SalesDoc* stored = s->doc(id);
  if (!stored) co_return;
  // A copy: a refused save leaves the cached document as it was.
  SalesDoc next = *stored;
  // An earlier sending date stays; a further draft adds only its note.
  if (!next.sentAt) next.sentAt = LocalDateTime::now();
  SalesDoc& saved = s->saveDoc(next, "Outlook-Entwurf erstellt an " + to);
  if (self) doc_.sentAt = saved.sentAt;
}

// The returned task is dropped: a QCoro task starts at once and runs on without its handle, and
// the errors are caught inside.
void MailDialogModel::send() { sendTask(); }
void MailDialogModel::openDraft() { draftTask(); }

// Runs without a wait and hands the name and bytes out by signal; the receiver does the writing.
// The byte array is a copy, so it outlives the local buffer.
void MailDialogModel::saveEml() {
  Store* s = store();
  if (!s || busy_) return;
  try {
    OutgoingMail mail = build();
    Bytes eml = EmlBuilder::build(mail.to, mail.cc, MailService::fromAddress(s->ui, s->company()),
                                  mail.subject, mail.body, mail.html, mail.attachments,
                                  EmlOptions{.fromName = "", .draft = true});
    emit saveFile(
        qstr(EmlBuilder::fileName(label(doc_.type), doc_.displayNumber())),
        QByteArray(reinterpret_cast<const char*>(eml.data()), static_cast<qsizetype>(eml.size())));
  } catch (const std::exception& e) {
    error_ = qstr(e.what());
    emit changed();
  }
}

// ---- The settings card ----

Store* MailSettingsModel::store() const { return context_ ? context_->store() : nullptr; }

// The old connection is cut first, or the previous context would go on triggering changed() here.
void MailSettingsModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  disconnect(listening_);
  context_ = context;
  if (context_)
    listening_ = connect(context_, &StoreContext::changed, this, &MailSettingsModel::changed);
  // Read once: a failing store counts as no password.
  Store* s = store();
  passwordStored_ = s && screenMailService().hasPassword(s->ui);
  emit storeContextChanged();
  emit changed();
}

// Common path of the simple setters: edit the preferences in place, save, announce. Without a
// store nothing happens.
template <class F>
void MailSettingsModel::change(F&& edit) {
  if (Store* s = store()) {
    edit(s->ui);
    _save();
  }
}

// changed() is sent whether or not saving succeeded, so the fields read the current values again.
void MailSettingsModel::_save() {
  Store* s = store();
  if (!s) return;
  storeCall(context_, [&] { s->saveUi(); });
  emit changed();
}

QString MailSettingsModel::host() const { return store() ? qstr(store()->ui.smtpHost) : QString(); }
void MailSettingsModel::setHost(const QString& v) {
  change([&](UiPrefs& p) { p.smtpHost = ss(v.trimmed()); });
}

// Any stored value other than "ssl" and "none" is read as "starttls", also without a store.
QString MailSettingsModel::security() const {
  return store() ? qstr(store()->ui.smtpSecurity == "ssl" || store()->ui.smtpSecurity == "none"
                            ? store()->ui.smtpSecurity
                            : std::string("starttls"))
                 : QString("starttls");
}

// "none" can be shown but not chosen. The port follows the choice and replaces one typed by hand:
// "ssl" sets 465, "starttls" sets 587.
void MailSettingsModel::setSecurity(const QString& v) {
  Store* s = store();
  if (!s || (v != "ssl" && v != "starttls")) return;
  s->ui.smtpSecurity = ss(v);
  s->ui.smtpPort = v == "ssl" ? 465 : 587;
  _save();
}

QVariantList MailSettingsModel::securityOptions() const {
  QVariantList out{QVariantMap{{"value", "starttls"}, {"text", "STARTTLS (Port 587)"}},
                   QVariantMap{{"value", "ssl"}, {"text", "SSL/TLS (Port 465)"}}};
  // A stored "none" is shown as what it is, not as STARTTLS.
  if (security() == "none") out << QVariantMap{{"value", "none"}, {"text", "Ohne Verschlüsselung"}};
  return out;
}

// Must match the order of securityOptions. Index 2 exists only while "none" is stored, which is
// when that row is added.
int MailSettingsModel::securityIndex() const {
  const QString v = security();
  return v == "ssl" ? 1 : v == "none" ? 2 : 0;
}

QString MailSettingsModel::port() const {
  return store() ? QString::number(store()->ui.smtpPort) : QString("587");
}
void MailSettingsModel::setPort(const QString& v) {
  Store* s = store();
  bool ok = false;
  long long p = v.trimmed().toLongLong(&ok);
  // Text that is no whole number is not stored; the signal makes the field show the stored port
  // again. " 2525 " is trimmed and accepted, while "25a" and an empty field are refused.
  if (!s || !ok) {
    emit changed();
    return;
  }
  s->ui.smtpPort = p;
  _save();
}

QString MailSettingsModel::user() const { return store() ? qstr(store()->ui.smtpUser) : QString(); }
void MailSettingsModel::setUser(const QString& v) {
  change([&](UiPrefs& p) { p.smtpUser = ss(v.trimmed()); });
}

bool MailSettingsModel::signatureOn() const { return store() && store()->ui.mailSignature; }
void MailSettingsModel::setSignatureOn(bool on) {
  change([&](UiPrefs& p) { p.mailSignature = on; });
}

// A damaged custom signature counts as none, so the card offers the generated one, which is also
// what a mail would get.
bool MailSettingsModel::hasCustomSignature() const {
  return store() && customSignature(store()->ui).has_value();
}

QString MailSettingsModel::signatureTitle() const {
  return hasCustomSignature() ? "Eigene Signatur anhängen" : "Signatur mit Firmenlogo anhängen";
}

QString MailSettingsModel::signatureSubtitle() const {
  Store* s = store();
  if (!s) return {};
  if (auto own = customSignature(s->ui))
    return own->source.empty() ? QString("Eigene Signatur") : qstr(own->source);
  return MailSignature::logo(s->company())
             ? "Logo wird in die E-Mail eingebettet"
             : "Logo unter Einstellungen › Firma hochladen (PNG oder JPG)";
}

QString MailSettingsModel::signatureName() const {
  return store() ? qstr(store()->ui.mailSignatureName) : QString();
}
void MailSettingsModel::setSignatureName(const QString& v) {
  change([&](UiPrefs& p) { p.mailSignatureName = ss(v); });
}

QString MailSettingsModel::fromName() const {
  return store() ? qstr(store()->ui.mailFromName) : QString();
}
void MailSettingsModel::setFromName(const QString& v) {
  change([&](UiPrefs& p) { p.mailFromName = ss(v); });
}

QString MailSettingsModel::fromAddress() const {
  return store() ? qstr(store()->ui.mailFromAddress) : QString();
}
void MailSettingsModel::setFromAddress(const QString& v) {
  change([&](UiPrefs& p) { p.mailFromAddress = ss(v.trimmed()); });
}

QString MailSettingsModel::firmName() const {
  return store() ? qstr(store()->company().name) : QString();
}
QString MailSettingsModel::firmEmail() const {
  return store() ? qstr(store()->company().email) : QString();
}

bool MailSettingsModel::bccSelf() const { return store() && store()->ui.mailBccSelf; }
void MailSettingsModel::setBccSelf(bool on) {
  change([&](UiPrefs& p) { p.mailBccSelf = on; });
}

bool MailSettingsModel::canTest() const {
  return !testing_ && store() && store()->ui.smtpConfigured();
}

// Returns true only once the password is stored. An empty one is refused without a message;
// removePassword is the way to clear it.
bool MailSettingsModel::storePassword(const QString& password) {
  Store* s = store();
  if (!s || password.isEmpty()) return false;
  // The missing keyring is caught inside the call and carried out in this variable, so it gets its
  // own explanation instead of storeCall's general handling.
  std::optional<KeyringUnavailable> keyring;
  bool ok = storeCall(context_, [&] {
    try {
      screenMailService().setPassword(s->ui, ss(password));
    } catch (const KeyringUnavailable& e) {
      keyring = e;
    }
  });
  if (keyring) {
    // Never kept in the clear instead: the user learns why, the log holds the detail once.
    ErrorLog::record("Schlüsselbund", "Passwort nicht gespeichert: " + keyring->detail());
    keyringProblem_ = QString::fromUtf8(keyring->what()) +
                      " Das Passwort lässt sich hier nicht geschützt speichern; ohne gespeichertes "
                      "Passwort ist der Versand mit Anmeldung nicht möglich.";
    passwordStored_ = false;
    emit changed();
    emit notice(QStringLiteral("Passwort nicht gespeichert: ") + QString::fromUtf8(keyring->what()),
                true);
    return false;
  }
  if (!ok) return false;
  keyringProblem_.clear();
  passwordStored_ = true;
  emit changed();
  emit notice("Passwort geschützt gespeichert", false);
  return true;
}

void MailSettingsModel::removePassword() {
  Store* s = store();
  if (!s) return;
  // An empty optional deletes the password. If that fails, the flag keeps its value and the card
  // still shows a password.
  if (storeCall(context_, [&] { screenMailService().setPassword(s->ui, std::nullopt); }))
    passwordStored_ = false;
  emit changed();
}

// Tests the preferences as they stand in the store. testing_ blocks a second run, and the old
// result is cleared so it can't be taken for the new one.
QCoro::Task<void> MailSettingsModel::testTask() {
  Store* s = store();
  if (!s || testing_) co_return;
  QPointer<MailSettingsModel> self(this);
  testing_ = true;
  testMessage_.clear();
  emit changed();
  std::optional<std::string> failure;
  try {
    co_await screenMailService().testConnection(s->ui);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The card may be gone after the wait; no member may be touched before this check.
  if (!self) co_return;
  testing_ = false;
  testSuccess_ = !failure;
  testMessage_ = failure
                     ? qstr("Verbindung fehlgeschlagen: " + *failure)
                     : QString("Verbindung und Anmeldung erfolgreich. Es wurde nichts gesendet.");
  emit changed();
}

void MailSettingsModel::testConnection() { testTask(); }

QStringList MailSettingsModel::signatureNames() {
  QStringList out;
  try {
    for (const auto& n : outlookSignatureNames()) out << qstr(n);
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
  // Also reached after an error, since the list is then usually still empty.
  if (out.isEmpty())
    emit notice("Keine Outlook-Signatur gefunden (nur unter Windows mit klassischem Outlook)",
                false);
  return out;
}

void MailSettingsModel::takeSignature(const QString& name) {
  Store* s = store();
  if (!s) return;
  std::optional<CustomSignature> signature;
  try {
    signature = loadOutlookSignature(ss(name));
  } catch (const std::exception&) {
  }
  // An exception and an empty result end in the same notice. The preferences haven't been touched
  // yet, so the previous signature stays.
  if (!signature) {
    emit notice(qstr("Signatur „" + ss(name) + "“ ließ sich nicht lesen"), true);
    return;
  }
  s->ui.mailSignatureCustom = signature->toJson();
  // Taking over a signature also switches signatures on, even if they were off before.
  s->ui.mailSignature = true;
  _save();
  std::string note = "Signatur „" + ss(name) + "“ übernommen";
  if (!signature->images.empty())
    note += ", " + std::to_string(signature->images.size()) + " Bild(er) eingebettet";
  emit notice(qstr(note), false);
}

// Mails go back to the generated signature; whether one is attached at all stays as set.
void MailSettingsModel::removeCustomSignature() {
  if (Store* s = store()) {
    s->ui.mailSignatureCustom.reset();
    _save();
  }
}

}  // namespace korvane::ui
