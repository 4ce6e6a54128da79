/*
 * Shows and changes the preferences of the local API, which live in the store's ui settings rather
 * than in this model. The getters read them afresh through the context and fall back to false or
 * empty text without a store. Each setter writes its preference and then calls apply(), which
 * saves, lets the running API take the change over and emits changed.
 */
#include "ui/settings/api_settings.h"

#include <QClipboard>
#include <QGuiApplication>

#include "api/src/local_api.h"
#include "data/src/store.h"
#include "ui/common/store_call.h"
#include "ui/settings/service_common.h"
#include "ui/startup/startup.h"

namespace korvane::ui {

namespace {

void copyText(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace

void ApiSettingsModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  // Without this the previous context would go on triggering changed here.
  if (watch_) disconnect(watch_);
  context_ = context;
  if (context_)
    watch_ = connect(context_, &StoreContext::changed, this, &ApiSettingsModel::changed);
  emit storeContextChanged();
  emit changed();
}

// A source given through useLocalApi wins, even if it returns null. Otherwise the context's parent
// must be a Startup; with another parent or none the result is null, which callers have to check.
api::LocalApi* ApiSettingsModel::localApi() const {
  if (source_) return source_();
  auto* startup = context_ ? qobject_cast<Startup*>(context_->parent()) : nullptr;
  return startup ? startup->localApi() : nullptr;
}

bool ApiSettingsModel::enabled() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->ui.apiEnabled;
}

QString ApiSettingsModel::subtitle() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || !s->ui.apiEnabled)
    return "Aus. Eingeschaltet können Skripte auf diesem Rechner Kontakte und Artikel lesen und "
           "Angebote oder Rechnungen als Entwurf anlegen.";
  api::LocalApi* api = localApi();
  if (api && api->running()) {
    // The port the API reports comes first; the stored preference stands in when it reports none.
    const auto port = api->port().value_or(static_cast<int>(s->ui.apiPort));
    return qstr("Läuft auf http://127.0.0.1:" + std::to_string(port) +
                "/api/v1, nur von diesem Rechner erreichbar, solange Korvane offen ist.");
  }
  // Reached when the API is switched on but not running, or when there is no API object to ask.
  const auto error = api ? api->startError() : std::nullopt;
  return qstr("Startet nicht: " + error.value_or("unbekannter Fehler"));
}

QString ApiSettingsModel::port() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? QString::number(s->ui.apiPort) : QString();
}

QString ApiSettingsModel::token() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? qstr(s->ui.apiToken) : QString();
}

QString ApiSettingsModel::tokenText() const {
  // The mask has a fixed 16 bullets, so it does not reveal the length of the key.
  return tokenShown_ ? token() : QString(16, QChar(0x2022));
}

bool ApiSettingsModel::allowFinalize() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->ui.apiAllowFinalize;
}

QString ApiSettingsModel::mcpCommand() const {
  const auto command = api::LocalApi::mcpSetup();
  return command ? qstr(*command) : QString();
}

void ApiSettingsModel::apply() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // The order matters: the preferences are saved, then the API applies them, and changed comes
  // last so that subtitle() reads the API's new state.
  storeCall(context_, [&] { s->saveUi(); });
  if (api::LocalApi* api = localApi()) api->apply();
  emit changed();
}

void ApiSettingsModel::setEnabled(bool on) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  s->ui.apiEnabled = on;
  apply();
}

bool ApiSettingsModel::submitPort(const QString& text) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  bool ok = false;
  // toInt clears ok for empty or non-numeric text. " 8080 " is trimmed and accepted, while "80"
  // and "70000" fail the range check and leave the stored port as it was.
  const int port = text.trimmed().toInt(&ok);
  if (!ok || port < 1024 || port > 65535) {
    if (context_) context_->toast("Port zwischen 1024 und 65535", true);
    return false;
  }
  s->ui.apiPort = port;
  apply();
  return true;
}

void ApiSettingsModel::toggleToken() {
  tokenShown_ = !tokenShown_;
  emit changed();
}

void ApiSettingsModel::copyToken() {
  // Copies the real key even while tokenText() shows the mask.
  copyText(token());
  if (context_) context_->toast("Schlüssel kopiert");
}

void ApiSettingsModel::newToken() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // The new key has to be in the preferences before apply(), which saves them and passes the
  // change on.
  s->ui.apiToken = api::LocalApi::newToken();
  apply();
  if (context_) context_->toast("Neuer Schlüssel erzeugt, der alte gilt nicht mehr");
}

void ApiSettingsModel::setAllowFinalize(bool on) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  s->ui.apiAllowFinalize = on;
  apply();
}

void ApiSettingsModel::copyCommand() {
  copyText(mcpCommand());
  if (context_) context_->toast("Befehl kopiert");
}

}  // namespace korvane::ui
