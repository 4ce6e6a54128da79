#pragma once

// The settings page: one working copy of the firm's settings that every card
// and every hosted section edits through one change step, and "Speichern",
// which writes only what the page changed onto the settings as the
// repository holds them at that moment, so that counters advanced by a
// finalisation, a sync or a recurring run meanwhile stay.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/json.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// The sixteen federal states of the drop-down, in its order.
const std::vector<std::string_view>& federalStates();
// The drop-down's row for a stored state (full name or two-letter code); -1 for none.
int federalStateIndex(std::string_view stored);

// Applies what changed from `before` to `after` onto `target`: objects key by
// key (so that one counter of a map changes alone), everything else whole; a
// key that `after` dropped goes.
void rebaseSettings(Json& target, const Json& before, const Json& after);

// What "Speichern" refuses for a number range: a format without %NUMBER, one
// the numbering cannot render, or a next number at or below one issued.
// `issued` is the highest running number issued under the format and its
// number text.
std::optional<std::string> numberRangeProblem(
    const std::string& format, std::int64_t next,
    const std::optional<std::pair<std::int64_t, std::string>>& issued);

// "Logo: nur PNG oder JPG bis 5 MB." unless the file starts like a PNG or a
// JPEG and holds at most 5 MB; its size is read before any byte.
inline constexpr std::uintmax_t kLogoMaxBytes = 5u * 1024u * 1024u;
std::optional<std::string> logoProblem(const std::filesystem::path& file);
// kLogoDamaged unless the documents' own decoder can draw the bytes.
inline constexpr std::string_view kLogoDamaged =
    "Das Bild ist beschädigt und kann nicht gedruckt werden.";
std::optional<std::string> logoPrintProblem(std::string_view bytes);

// "Datensicherung_2026-03-07.json"
std::string backupFileName(const Date& day);

class SettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // Edited since the page was made or last saved; the shell's leave guard asks it.
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  // "Speichern": edited and the user may change the firm's settings.
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  // Every single value of the cards as shown, by its key (see settings.cpp).
  Q_PROPERTY(QVariantMap fields READ fields NOTIFY changed)
  // {iban, bic, bankName, accountName, onDocuments, ibanError}
  Q_PROPERTY(QVariantList bankAccounts READ bankAccounts NOTIFY changed)
  // {key, label, format, next, preview, error}
  Q_PROPERTY(QVariantList numberRanges READ numberRanges NOTIFY changed)
  Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY changed)
  // The stored logo's bytes, for `UprightImages.source`; empty without one.
  Q_PROPERTY(QByteArray logoBytes READ logoBytes NOTIFY changed)
  // Why the stored logo is left off the documents; empty when it prints.
  Q_PROPERTY(QString logoError READ logoError NOTIFY changed)
  Q_PROPERTY(QStringList states READ states CONSTANT)
  // The QML files of the sections that later parts of the program bring, by
  // slot name; a slot without one stays hidden (see screen_hooks.h).
  Q_PROPERTY(QVariantMap sections READ sections CONSTANT)
  Q_PROPERTY(bool canOpenAccounts READ canOpenAccounts CONSTANT)

 public:
  explicit SettingsModel(QObject* parent = nullptr);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);

  // ---- for the sections the page hosts ----
  // The working copy.
  const CompanySettings& copy() const { return copy_; }
  // The one change step: applies `change` to the working copy (none when the
  // section changed it already) and marks the page changed.
  void edit(const std::function<void(CompanySettings&)>& change = {});

  bool dirty() const { return dirty_; }
  bool canWrite() const;
  bool canSave() const { return dirty_ && canWrite(); }
  QVariantMap fields() const { return fields_; }
  QVariantList bankAccounts() const { return bankAccounts_; }
  QVariantList numberRanges() const { return ranges_; }
  bool hasLogo() const { return copy_.logoBase64.has_value(); }
  QByteArray logoBytes() const { return logoBytes_; }
  QString logoError() const { return logoError_; }
  QStringList states() const;
  QVariantMap sections() const;
  bool canOpenAccounts() const;

  // ---- the cards' inputs, by the keys of `fields` ----
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  // A text that is no whole number changes nothing.
  Q_INVOKABLE void setInteger(const QString& key, const QString& text);
  // A decimal text with "." as DecimalField reports it; empty or unreadable stores "0".
  Q_INVOKABLE void setAmount(const QString& key, const QString& value);
  Q_INVOKABLE void setDate(const QString& key, const QDate& date);
  Q_INVOKABLE void clearDate(const QString& key);
  Q_INVOKABLE void setFlag(const QString& key, bool on);
  // state, defaultTaxKey, chartOfAccounts, xrechnungSyntax; an unknown value changes nothing.
  Q_INVOKABLE void setChoice(const QString& key, const QString& value);
  Q_INVOKABLE void setReminderText(int level, const QString& text);

  Q_INVOKABLE void addBankAccount();
  Q_INVOKABLE void setBankField(int index, const QString& key, const QString& text);
  Q_INVOKABLE void removeBankAccount(int index);

  Q_INVOKABLE void setNumberFormat(const QString& key, const QString& text);
  Q_INVOKABLE void setNextNumber(const QString& key, const QString& text);

  // The chosen file as the logo; false with an error notice when refused.
  Q_INVOKABLE bool chooseLogo(const QUrl& file);
  Q_INVOKABLE void removeLogo();

  // Writes what the page changed; a refusal is an error notice, copy and flag stay.
  Q_INVOKABLE bool save();

  // The JSON backup as {name, bytes}; null after a refusal (notice shown).
  Q_INVOKABLE QVariant backup();
  // "Kontenplan": the chart of accounts page, without saving first.
  Q_INVOKABLE void openAccounts(QQuickItem* page) const;

  // The highest running number issued under the format in the sequence, and
  // its number text; the issued numbers are gathered once per change notice.
  std::optional<std::pair<std::int64_t, std::string>> highestIssued(const std::string& key,
                                                                    const std::string& format);

 signals:
  void storeContextChanged();
  void changed();

 private:
  void reload();
  // A change notice: the copy takes over what others changed meanwhile.
  void rebase();
  void refresh();
  void refreshLogo();
  void indexIssued();
  std::optional<std::string> rangeError(const CompanySettings& s, const std::string& key);
  std::optional<std::string> firstRangeError(const CompanySettings& s);

  QPointer<StoreContext> context_;
  CompanySettings snapshot_;  // as the repository held it when the copy was made
  CompanySettings copy_;
  bool dirty_ = false;
  QVariantMap fields_;
  QVariantList bankAccounts_;
  QVariantList ranges_;
  QByteArray logoBytes_;
  QString logoError_;
  std::string logoChecked_;  // the Base64 text logoError_ was found for
  // Issued numbers per sequence key, and the highest per key and format.
  struct Issued {
    std::string number;
    LocalDateTime date;
  };
  std::map<std::string, std::vector<Issued>> issued_;
  bool issuedStale_ = true;
  std::map<std::pair<std::string, std::string>, std::optional<std::pair<std::int64_t, std::string>>>
      highest_;
};

}  // namespace korvane::ui
