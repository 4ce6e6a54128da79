#include "ui/settings/sealed_ui.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "data/src/sealed_keys.h"
#include "data/src/store.h"
#include "mail/src/mail_service.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/settings/service_common.h"

namespace korvane::ui {

namespace {

// The bytes of a chosen file; none when it cannot be read.
std::optional<std::string> readSealedFile(const QUrl& url) {
  QFile file(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray all = file.readAll();
  return std::string(all.constData(), static_cast<std::size_t>(all.size()));
}

}  // namespace

ConsultantFile forConsultant(const CompanySettings& company, CredentialStore& secrets,
                             const std::string& fileName, std::string bytes) {
  const std::string keyText = trimmedText(company.consultantKey);
  if (keyText.empty()) return {fileName, std::move(bytes), std::nullopt};
  SealedPublicKey key;
  try {
    key = SealedPublicKey::parse(keyText);
  } catch (const FormatError& e) {
    // A key that does not parse never lets the file out in clear instead.
    throw StateError("Schlüssel des Steuerberaters ist ungültig: " + std::string(e.what()) +
                     " Datei nicht gespeichert.");
  }
  try {
    const SealedIdentity me = ownIdentity(secrets, company.name);
    const Bytes sealed = seal(bytesOf(bytes), fileName, {key}, me);
    return {fileName + std::string(kSealedSuffix), textOf(sealed),
            key.name.empty() ? "den Steuerberater" : key.name};
  } catch (const std::exception& e) {
    throw StateError("Verschlüsseln fehlgeschlagen: " + std::string(e.what()));
  }
}

void saveForConsultant(QQuickItem* page, const std::string& fileName, const std::string& bytes,
                       std::function<void(bool saved)> saved) {
  auto report = [&saved](bool outcome) {
    if (saved) saved(outcome);
  };
  if (!page || !page->window()) return report(false);
  auto* context = page->property("storeContext").value<StoreContext*>();
  Store* store = context ? context->store() : nullptr;
  QQmlEngine* engine = qmlEngine(page);
  if (!store || !engine) return report(false);
  ConsultantFile out;
  if (!storeCall(context,
                 [&] { out = forConsultant(store->company(), serviceSecrets(), fileName, bytes); }))
    return report(false);
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/ConsultantSave.qml"));
  // Inside the page, so that the shell's notice is in reach.
  QQuickItem* host = page;
  QObject* saver =
      component.createWithInitialProperties({{"parent", QVariant::fromValue(host)},
                                             {"fileName", qstr(out.fileName)},
                                             {"bytes", byteArrayOf(out.bytes)},
                                             {"recipient", qstr(out.recipient.value_or(""))},
                                             {"storeContext", QVariant::fromValue(context)}});
  if (!saver) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return report(false);
  }
  saver->setParent(host);
  if (saved) {
    auto* listener = new ConsultantSaveListener(std::move(saved), saver);
    QObject::connect(saver, SIGNAL(done()), listener, SLOT(finish()));
  }
  QObject::connect(saver, SIGNAL(done()), saver, SLOT(deleteLater()));
  QMetaObject::invokeMethod(saver, "start");
}

void ConsultantSaveListener::finish() {
  if (!fn_) return;
  auto fn = std::move(fn_);
  fn_ = nullptr;
  fn(parent() && parent()->property("saved").toBool());
}

std::string openedFileName(std::string_view inner) {
  const auto slash = inner.find_last_of("/\\");
  const std::string base(slash == std::string_view::npos ? inner : inner.substr(slash + 1));
  if (base.find_first_not_of(". \t") == std::string::npos) return "entschluesselt";
  return MailService::safeAttachmentName(base, 0);
}

std::string senderText(const SealedFile& file, const SealedPublicKey& own,
                       const CompanySettings& settings) {
  if (file.sender.sameKey(own)) return "von diesem Gerät selbst";
  if (auto consultant = consultantKeyOf(settings); consultant && consultant->sameKey(file.sender))
    return "vom hinterlegten Steuerberater „" + file.sender.name + "“";
  return "von „" + file.sender.name + "“";
}

std::string checkedText(const SealedFile& file, const std::string& sender,
                        const std::string& safetyNumber) {
  std::string text = openedFileName(file.name) + " (" +
                     std::to_string((file.bytes.size() + 1023) / 1024) +
                     " KB)\nUnverändert und signiert " + sender;
  if (file.created) text += ", erstellt " + dateDe(file.created->toLocal().date());
  return text + ".\n\nSicherheitsnummer des Absenders:\n" + safetyNumber +
         "\n\nBeim ersten Mal mit dem Absender am Telefon vergleichen.";
}

void SealedKeysModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  context_ = context;
  loadMe();
  emit storeContextChanged();
  emit changed();
}

void SealedKeysModel::setSettingsModel(SettingsModel* settings) {
  if (settings_ == settings) return;
  settings_ = settings;
  if (settings_) connect(settings_, &SettingsModel::changed, this, &SealedKeysModel::changed);
  loadMe();
  emit settingsModelChanged();
  emit changed();
}

CompanySettings SealedKeysModel::settings() const {
  if (settings_) return settings_->copy();
  Store* s = context_ ? context_->store() : nullptr;
  return s ? s->company() : CompanySettings{};
}

// `_loadMe`: once, named after the firm; a failure leaves the identity empty.
void SealedKeysModel::loadMe() {
  if (identity_ || (!settings_ && !(context_ && context_->store()))) return;
  try {
    SealedIdentity me = ownIdentity(serviceSecrets(), settings().name);
    ownSafety_ = me.publicKey().safetyNumber();
    identity_ = std::move(me);
    loadError_.clear();
  } catch (const std::exception& e) {
    identity_.reset();
    loadError_ = e.what();
  }
}

QString SealedKeysModel::consultantKey() const { return qstr(settings().consultantKey); }

QString SealedKeysModel::keyError() const {
  const std::string text = trimmedText(settings().consultantKey);
  if (text.empty()) return {};
  try {
    SealedPublicKey::parse(text);
    return {};
  } catch (const FormatError& e) {
    return qstr(e.what());
  }
}

QString SealedKeysModel::keyInfo() const {
  const std::string text = trimmedText(settings().consultantKey);
  if (text.empty()) return {};
  try {
    const SealedPublicKey key = SealedPublicKey::parse(text);
    return qstr("Schlüssel von „" + key.name + "“, Sicherheitsnummer " + key.safetyNumber() +
                "\nEinmal am Telefon mit dem Steuerberater vergleichen: Er sieht dieselbe Nummer "
                "bei seinem eigenen Schlüssel. Stimmt sie, kann niemand dazwischen mitlesen.");
  } catch (const FormatError&) {
    return {};
  }
}

QString SealedKeysModel::ownLine() const {
  // The buttons stay off without the own key: the line says why.
  if (!identity_)
    return loadError_.empty()
               ? QString()
               : qstr(
                     "Versiegeln und Öffnen nicht möglich, der eigene Schlüssel dieses Geräts "
                     "fehlt: " +
                     loadError_);
  return qstr("Eigener Schlüssel dieses Geräts („" + identity_->name() + "“), Sicherheitsnummer " +
              ownSafety_);
}

void SealedKeysModel::setConsultantKey(const QString& text) {
  if (!settings_) return;
  const std::string key = trimmedText(text.toStdString());
  settings_->edit([&](CompanySettings& c) { c.consultantKey = key; });
}

void SealedKeysModel::copyOwnKey() {
  if (!identity_) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(qstr(identity_->publicKey().code()));
  if (context_)
    context_->toast(
        "Eigener Schlüssel kopiert. Er ist öffentlich und darf per Mail verschickt werden.");
}

void SealedKeysModel::refusal(const std::string& message) {
  if (context_) context_->toast(qstr(message), true);
}

bool SealedKeysModel::takeRecipient(const QString& text) {
  recipient_.reset();
  try {
    recipient_ = SealedPublicKey::parse(text.toStdString());
    return true;
  } catch (const FormatError& e) {
    refusal(e.what());
    return false;
  }
}

void SealedKeysModel::sealFile(const QUrl& file) {
  if (!recipient_ || !identity_) return;
  const auto bytes = readSealedFile(file);
  const std::string name = QFileInfo(file.toLocalFile()).fileName().toStdString();
  if (!bytes) {
    reportUnexpected(std::runtime_error("Datei nicht lesbar: " + name));
    return;
  }
  try {
    const Bytes sealed = seal(bytesOf(*bytes), name, {*recipient_}, *identity_);
    emit saveFile(qstr(name + std::string(kSealedSuffix)), byteArrayOf(textOf(sealed)));
  } catch (const ArgumentError& e) {
    refusal(e.what());
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
}

void SealedKeysModel::openSealedFile(const QUrl& file) {
  if (!identity_) return;
  const auto bytes = readSealedFile(file);
  if (!bytes) {
    reportUnexpected(std::runtime_error("Datei nicht lesbar: " + file.toString().toStdString()));
    return;
  }
  SealedFile opened;
  try {
    opened = openSealed(bytesOf(*bytes), *identity_);
  } catch (const FormatError& e) {
    refusal(e.what());
    return;
  } catch (const std::exception& e) {
    reportUnexpected(e);
    return;
  }
  const std::string sender = senderText(opened, identity_->publicKey(), settings());
  const std::string text = checkedText(opened, sender, opened.sender.safetyNumber());
  const std::string name = openedFileName(opened.name);
  QByteArray content = byteArrayOf(textOf(opened.bytes));
  wipeBytes(opened.bytes);
  const Question q = asker_.ask(
      "confirm",
      {{"title", "Datei geprüft"}, {"message", qstr(text)}, {"ok", "Entschlüsselt speichern"}},
      [this, name, content](bool yes, const QVariantMap&) {
        if (yes) emit saveFile(qstr(name), content);
      });
  emit ask(q.id, q.kind, q.content);
}

void SealedKeysModel::answer(int id, bool confirmed) {
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

}  // namespace korvane::ui
