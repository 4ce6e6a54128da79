#pragma once

// What the service sections of the settings page share: the credential
// store of this run, the end of the program for a restart, and the
// installation of the sections into the page's slots.

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "ui/common/qstr.h"

namespace korvane {
class CredentialStore;
}

namespace korvane::ui {

inline std::string utf8(const QString& s) { return s.toStdString(); }

// The credential store the sections read and write (the device's identity,
// the database key, the update token): the one the entry opened the
// database with.
CredentialStore& serviceSecrets();
void useServiceSecrets(CredentialStore* secrets);

// Ends the program for a restart (quitForRestart); tests put in their own.
std::function<void()>& restartProgram();

// Fills the settings page's slots of the service sections and keeps `secrets`.
void installServiceScreens(CredentialStore& secrets);

}  // namespace korvane::ui
