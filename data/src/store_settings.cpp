#include <algorithm>
#include <array>
#include <exception>

#include "core/src/base/text.h"
#include "core/src/datev/gobd.h"
#include "data/src/store.h"

namespace korvane {

namespace {

constexpr const char* kSmtpPasswordEntry = "korvane.smtp.password";

int securityRank(const std::string& security) {
  if (security == "ssl") return 2;
  if (security == "starttls") return 1;
  return 0;
}

}  // namespace

Json Store::_mailSettings() const {
  Json m = Json::object();
  m["smtpHost"] = ui.smtpHost;
  m["smtpPort"] = ui.smtpPort;
  m["smtpSecurity"] = ui.smtpSecurity;
  m["smtpUser"] = ui.smtpUser;
  m["mailFromName"] = ui.mailFromName;
  m["mailFromAddress"] = ui.mailFromAddress;
  m["mailBccSelf"] = ui.mailBccSelf;
  return m;
}

void Store::_shareMailSettings() {
  if (!can(Permission::settingsWrite)) return;
  Json next = _mailSettings();
  auto stored = _read("settings", "mail");
  if (stored && stored->dump() == next.dump()) return;
  if (!stored && (ui.smtpHost.empty() || ui.smtpUser.empty())) return;
  _put("settings", "mail", next);
}

void Store::saveUi() {
  if (uiUnreadable_)
    throw StateError(
        "Die gespeicherten Geräteeinstellungen sind nicht lesbar und werden nicht "
        "überschrieben.");
  // The record never holds the token; it is saved first, so that a token the
  // credential store cannot take loses none of the other preferences.
  _put("local", "ui", ui.toJson());
  _shareMailSettings();
  // Only a changed token touches the store, so the preferences that hold no
  // secret are saved where there is no credential store. One that could not
  // be read at start is left alone until a new one is set.
  // A token the store refused is not tried again at every save.
  if (secrets_ && !(apiTokenUnread_ && ui.apiToken.empty()) &&
      ui.apiToken != apiTokenStored_.value_or("") && ui.apiToken != apiTokenRefused_) {
    try {
      ui.storeApiToken(*secrets_);
      apiTokenStored_ = ui.apiToken;
      apiTokenUnread_ = false;
    } catch (const std::exception&) {
      // The preferences are stored: the save did not fail, only the token is
      // not kept. The user is told once; a device without a keyring is no
      // error for the log.
      apiTokenRefused_ = ui.apiToken;
      if (!apiTokenNoted_) {
        apiTokenNoted_ = true;
        syncNotes.push_back(std::string(kApiTokenNotKept));
      }
    }
  }
  _notify();
}

void Store::replaceUnreadableUi() {
  uiUnreadable_ = false;
  try {
    saveUi();
  } catch (...) {
    uiUnreadable_ = true;
    throw;
  }
}

void Store::_applyMailSettings() {
  auto shared = _read("settings", "mail");
  if (!shared) return;
  UiPrefs next = ui;
  auto text = [&](const char* key, std::string& field) {
    if (auto it = shared->find(key); it != shared->end() && it->is_string())
      field = it->get<std::string>();
  };
  text("smtpHost", next.smtpHost);
  text("smtpUser", next.smtpUser);
  text("mailFromName", next.mailFromName);
  text("mailFromAddress", next.mailFromAddress);
  if (auto it = shared->find("smtpPort"); it != shared->end() && it->is_number_integer())
    next.smtpPort = it->get<std::int64_t>();
  if (auto it = shared->find("mailBccSelf"); it != shared->end() && it->is_boolean())
    next.mailBccSelf = it->get<bool>();
  std::string security = next.smtpSecurity;
  text("smtpSecurity", security);
  if (securityRank(security) >= securityRank(next.smtpSecurity)) next.smtpSecurity = security;
  bool otherServer = next.smtpHost != ui.smtpHost || next.smtpUser != ui.smtpUser ||
                     next.smtpSecurity != ui.smtpSecurity;
  // An unreadable record stays untouched: the settings hold for this run only.
  if (!uiUnreadable_) _put("local", "ui", next.toJson());
  // The password was given for the old server; it must not be sent to another.
  if (otherServer && secrets_) {
    try {
      secrets_->remove(kSmtpPasswordEntry);
    } catch (const std::exception& e) {
      if (errorSink_)
        errorSink_(
            "Das SMTP-Passwort des bisherigen Mailservers ließ sich nicht aus dem Schlüsselbund "
            "entfernen: " +
            std::string(e.what()));
    }
  }
  ui = std::move(next);
}

void Store::saveCompany() {
  try {
    _require(Permission::settingsWrite);
    _requireCompanyReadable();
  } catch (...) {
    restoreCompany();
    throw;
  }
  CompanySettings next = company();
  auto stored = _read("settings", "company");
  if (stored) {
    // Saving never moves the period lock back.
    auto storedLock = CompanySettings::fromJson(*stored).lockedUntil;
    if (storedLock &&
        (!next.lockedUntil || LocalDateTime::compare(*next.lockedUntil, *storedLock) < 0))
      next.lockedUntil = storedLock;
  }
  Json map = next.toJson();
  std::string detail;
  if (stored)
    for (const std::string& line : settingsDiff(*stored, map))
      detail += (detail.empty() ? "" : "; ") + line;
  try {
    _write([&](Client t) {
      _put("settings", "company", map, t);
      _log("company", "company", "geändert", detail, t);
    });
  } catch (...) {
    restoreCompany();
    throw;
  }
  company_ = std::move(next);
  if (books_) books_->company = CompanySettings(*company_);
  _notify();
}

void Store::saveBankRules(const std::vector<BankRule>& rules) {
  _require(Permission::settingsWrite);
  _requireCompanyReadable();
  auto stored = _read("settings", "company");
  CompanySettings next = stored ? CompanySettings::fromJson(*stored) : CompanySettings{};
  next.bankRules = rules;
  Json map = next.toJson();
  std::string detail;
  if (stored)
    for (const std::string& line : settingsDiff(*stored, map))
      detail += (detail.empty() ? "" : "; ") + line;
  _write([&](Client t) {
    _put("settings", "company", map, t);
    _log("company", "company", "geändert", detail, t);
  });
  company().bankRules = rules;
  if (books_) books_->company.bankRules = rules;
  _notify();
}

}  // namespace korvane
