#include "data/src/ui_prefs.h"

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "data/src/credential_store.h"

namespace korvane {

UiPrefs UiPrefs::fromJson(const Json& j) {
  UiPrefs p;
  p.themeMode = readText(j, "themeMode", "system");
  p.accent = readOptInt(j, "accent");
  p.apiEnabled = readBool(j, "apiEnabled");
  p.apiPort = readInt(j, "apiPort", 8137);
  p.apiToken = readText(j, "apiToken");
  p.apiAllowFinalize = readBool(j, "apiAllowFinalize");
  p.smtpHost = readText(j, "smtpHost");
  p.smtpPort = readInt(j, "smtpPort", 587);
  p.smtpSecurity = readText(j, "smtpSecurity", "starttls");
  p.smtpUser = readText(j, "smtpUser");
  p.mailFromName = readText(j, "mailFromName");
  p.mailFromAddress = readText(j, "mailFromAddress");
  p.mailBccSelf = readBool(j, "mailBccSelf", true);
  p.mailSignature = readBool(j, "mailSignature", true);
  p.mailSignatureName = readText(j, "mailSignatureName");
  const Json& custom = field(j, "mailSignatureCustom");
  if (!custom.is_null()) {
    if (!custom.is_object()) throw TypeError("Feld \"mailSignatureCustom\" ist kein Objekt");
    p.mailSignatureCustom = custom;
  }
  p.backupEnabled = readBool(j, "backupEnabled", true);
  p.backupDir = readText(j, "backupDir");
  p.inboxDir = readText(j, "inboxDir");
  p.backupLast = readText(j, "backupLast");
  p.backupLastPath = readText(j, "backupLastPath");
  p.backupError = readText(j, "backupError");
  if (!field(j, "recurringAuto").is_null()) p.recurringAuto = readBool(j, "recurringAuto");
  p.dockLabels = readBool(j, "dockLabels", true);
  p.updateAuto = readBool(j, "updateAuto", true);
  p.updateQuelle = readText(j, "updateQuelle");
  p.updateGeprueft = readText(j, "updateGeprueft");
  p.updateUebersprungen = readText(j, "updateUebersprungen");
  p.dismissedRuleSuggestions = readTexts(j, "dismissedRuleSuggestions");
  const Json& banks = field(j, "bankConnections");
  if (!banks.is_null()) {
    if (!banks.is_array()) throw TypeError("Feld \"bankConnections\" ist keine Liste");
    for (const Json& b : banks) {
      if (!b.is_object()) throw TypeError("Element von \"bankConnections\" ist kein Objekt");
      p.bankConnections.push_back(BankConnection::fromJson(b));
    }
  }
  return p;
}

Json UiPrefs::toJson() const {
  Json banks = Json::array();
  for (const auto& b : bankConnections) banks.push_back(b.toJson());
  return Json{{"themeMode", themeMode},
              {"accent", accent ? Json(*accent) : Json(nullptr)},
              {"apiEnabled", apiEnabled},
              {"apiPort", apiPort},
              {"apiAllowFinalize", apiAllowFinalize},
              {"smtpHost", smtpHost},
              {"smtpPort", smtpPort},
              {"smtpSecurity", smtpSecurity},
              {"smtpUser", smtpUser},
              {"mailFromName", mailFromName},
              {"mailFromAddress", mailFromAddress},
              {"mailBccSelf", mailBccSelf},
              {"mailSignature", mailSignature},
              {"mailSignatureName", mailSignatureName},
              {"mailSignatureCustom", mailSignatureCustom ? *mailSignatureCustom : Json(nullptr)},
              {"backupEnabled", backupEnabled},
              {"backupDir", backupDir},
              {"inboxDir", inboxDir},
              {"backupLast", backupLast},
              {"backupLastPath", backupLastPath},
              {"backupError", backupError},
              {"recurringAuto", recurringAuto ? Json(*recurringAuto) : Json(nullptr)},
              {"dockLabels", dockLabels},
              {"updateAuto", updateAuto},
              {"updateQuelle", updateQuelle},
              {"updateGeprueft", updateGeprueft},
              {"updateUebersprungen", updateUebersprungen},
              {"dismissedRuleSuggestions", dismissedRuleSuggestions},
              {"bankConnections", banks}};
}

bool UiPrefs::takeOverApiToken(CredentialStore& store) {
  if (!apiToken.empty()) {
    store.write(kApiTokenEntry, apiToken);
    return true;
  }
  apiToken = store.read(kApiTokenEntry).value_or("");
  return false;
}

void UiPrefs::storeApiToken(CredentialStore& store) const {
  if (apiToken.empty())
    store.remove(kApiTokenEntry);
  else
    store.write(kApiTokenEntry, apiToken);
}

}  // namespace korvane
