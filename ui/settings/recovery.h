#pragma once

// Showing, printing, confirming and typing in the recovery code of a 32-byte key.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"

namespace korvane::ui {

inline constexpr std::string_view kRecoveryPrintJob = "Korvane Wiederherstellungsschluessel";
inline constexpr std::string_view kRecoveryDefaultPurpose =
    "Wofür: Öffnet die verschlüsselte Datenbank und ihre Sicherungen, wenn der Schlüssel im "
    "Schlüsselbund fehlt (neues Betriebssystem, anderes Gerät, Rücksetzen). Korvane fragt dann "
    "beim Start danach und nennt die Kennung des passenden Schlüssels. Derselbe Schlüssel kann "
    "auf allen Geräten des Betriebs verwendet werden.";

// The text after the last "-".
std::string lastGroupOf(std::string_view code);
// The retyped last group: trimmed, upper case, "O" read as zero.
bool lastGroupMatches(std::string_view code, std::string_view typed);
// The key id ("Kennung") of a code; throws FormatError for a malformed code.
std::string keyIdOfCode(std::string_view code);
// Why a code from another device cannot be taken over; none when it can. Format errors of
// the code become their message; other errors pass on.
std::optional<std::string> otherDeviceCodeError(std::string_view typed,
                                                std::string_view currentKeyId);

struct RecoverySheet {
  std::string code{};
  std::string firmName{};
  std::string title = "Wiederherstellungsschlüssel";
  std::string subject = "Datenbank dieses Geräts";
  std::optional<std::string> purpose{};
  std::optional<std::string> keyId{};
  Date date = Date::today();
};
// The line under the heading: firm, subject and date.
std::string recoverySheetLine(const RecoverySheet& sheet);
// The one-page A4 PDF of the printed sheet.
std::string recoverySheetPdf(const RecoverySheet& sheet);

// State of the three recovery dialogs for QML.
class RecoveryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString code MEMBER code_ NOTIFY inputChanged)
  Q_PROPERTY(QString firmName MEMBER firmName_ NOTIFY inputChanged)
  Q_PROPERTY(QString currentKeyId MEMBER currentKeyId_ NOTIFY inputChanged)
  Q_PROPERTY(QString keyId READ keyId NOTIFY inputChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

 public:
  explicit RecoveryModel(QObject* parent = nullptr) : QObject(parent) {}
  QString keyId() const;
  QString error() const { return error_; }

  // RecoveryConfirmDialog: true closes the dialog as confirmed.
  Q_INVOKABLE bool confirmLastGroup(const QString& typed);
  // _CodeInputDialog: true closes it with the text as typed.
  Q_INVOKABLE bool acceptOtherDeviceCode(const QString& typed);
  Q_INVOKABLE void copyCode() const;
  // Prints the sheet; false when this device has no printing.
  Q_INVOKABLE bool print(const QString& title, const QString& subject, const QString& purpose,
                         const QString& keyId) const;

 signals:
  void inputChanged();
  void errorChanged();

 private:
  void setError(const QString& e);
  QString code_, firmName_, currentKeyId_, error_;
};

}  // namespace korvane::ui
