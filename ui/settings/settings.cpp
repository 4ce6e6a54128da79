/*
 * Turns the stored company settings into a copy the settings page can edit, and back. Inputs
 * change copy_ through edit(), then refresh() rebuilds the maps the page reads and emits
 * changed(). snapshot_ keeps the settings as they were when the copy was taken, so rebase() and
 * save() can tell what the page changed and lay only that over what is stored by then. Number
 * ranges are checked against the numbers already issued, from an index that store notices mark
 * stale, and save() refuses while a range has a problem.
 */
#include "ui/settings/settings.h"

#include <fmt/format.h>

#include <QByteArray>
#include <QImage>
#include <array>
#include <fstream>
#include <limits>
#include <set>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/datev/datev_upload.h"
#include "core/src/model/numbering.h"
#include "core/src/model/tax_key.h"
#include "core/src/receipts/receipt_recognition.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/sales/dunning.h"
#include "core/src/staff/holidays.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// ---- the cards' single values, by key ----

enum class TextRule {
  asTyped,
  trimmed,
  optional,  // an empty text stores none
  compact,   // capitals without blanks; an empty text stores none
};
// One of the two member pointers is set in each row, and the rule must fit it: asTyped and trimmed
// write through `text`, optional and compact through `optional`. A row that mixes them makes
// setText() go through a null member pointer.
struct TextKey {
  std::string_view key;
  TextRule rule;
  std::string CompanySettings::*text = nullptr;
  std::optional<std::string> CompanySettings::*optional = nullptr;
};
constexpr std::array<TextKey, 17> kTexts{{
    {"name", TextRule::asTyped, &CompanySettings::name},
    {"contactName", TextRule::asTyped, &CompanySettings::contactName},
    {"street", TextRule::asTyped, &CompanySettings::street},
    {"postcode", TextRule::asTyped, &CompanySettings::postcode},
    {"city", TextRule::asTyped, &CompanySettings::city},
    {"phone", TextRule::asTyped, &CompanySettings::phone},
    {"email", TextRule::asTyped, &CompanySettings::email},
    {"website", TextRule::optional, nullptr, &CompanySettings::website},
    {"taxNumber", TextRule::optional, nullptr, &CompanySettings::taxNumber},
    {"vatId", TextRule::compact, nullptr, &CompanySettings::vatId},
    {"legalInfo", TextRule::optional, nullptr, &CompanySettings::legalInfo},
    {"datevConsultant", TextRule::asTyped, &CompanySettings::datevConsultant},
    {"datevClient", TextRule::asTyped, &CompanySettings::datevClient},
    {"payrollEmail", TextRule::trimmed, &CompanySettings::payrollEmail},
    {"datevUploadOutgoing", TextRule::trimmed, &CompanySettings::datevUploadOutgoing},
    {"datevUploadIncoming", TextRule::trimmed, &CompanySettings::datevUploadIncoming},
    {"consultantKey", TextRule::asTyped, &CompanySettings::consultantKey},
}};

struct IntegerKey {
  std::string_view key;
  std::int64_t CompanySettings::*value;
  bool month = false;  // a month: below 1 is 1, above 12 is 12
};
constexpr std::array<IntegerKey, 4> kIntegers{{
    {"defaultPaymentDays", &CompanySettings::defaultPaymentDays},
    {"offerValidityDays", &CompanySettings::offerValidityDays},
    {"reminderDays", &CompanySettings::reminderDays},
    {"fiscalYearStartMonth", &CompanySettings::fiscalYearStartMonth, true},
}};

// These amounts are stored as decimal text. refresh() parses them for display, and setAmount()
// writes the text form of the parsed value.
struct AmountKey {
  std::string_view key;
  std::string CompanySettings::*value;
};
constexpr std::array<AmountKey, 4> kAmounts{{
    {"roundingLimit", &CompanySettings::roundingLimit},
    {"reminderFee1", &CompanySettings::reminderFee1},
    {"reminderFee2", &CompanySettings::reminderFee2},
    {"reminderFee3", &CompanySettings::reminderFee3},
}};

struct DateKey {
  std::string_view key;
  std::optional<LocalDateTime> CompanySettings::*value;
};
constexpr std::array<DateKey, 2> kDates{{
    {"ownExemptionUntil", &CompanySettings::ownExemptionUntil},
    {"datevUploadFrom", &CompanySettings::datevUploadFrom},
}};

struct FlagKey {
  std::string_view key;
  bool CompanySettings::*value;
};
constexpr std::array<FlagKey, 2> kFlagKeys{{
    {"smallBusiness", &CompanySettings::smallBusiness},
    {"cashAccounting", &CompanySettings::cashAccounting},
}};

// Null for an unknown key, on which the setters return before edit(), so neither the copy nor
// dirty_ changes. The result points into a table that lives for the whole run.
template <class T, std::size_t N>
const T* keyed(const std::array<T, N>& table, const QString& key) {
  const std::string k = key.toStdString();
  for (const T& e : table)
    if (e.key == k) return &e;
  return nullptr;
}

// A range without a stored next number counts from 1000. The preview and the check both ask here,
// so they agree on that start.
std::int64_t nextOf(const CompanySettings& s, const NumberRange& row) {
  auto it = s.nextNumbers.find(std::string(row.key));
  return it != s.nextNumbers.end() ? it->second : 1000;
}

// The built-in text of a reminder level, the hint of its input.
std::string defaultReminderText(int level) {
  static const Books none;
  return DunningBooks{none}.reminderText(level);
}

// Copies by way of JSON, the form rebase() and save() compare in. A settings field that toJson()
// or fromJson() leaves out is lost in every copy made here.
CompanySettings deepCopy(const CompanySettings& s) { return CompanySettings::fromJson(s.toJson()); }

// The drop-down's states; the holiday rules know their codes.
constexpr std::array<std::string_view, 16> kStates{"Baden-Württemberg",
                                                   "Bayern",
                                                   "Berlin",
                                                   "Brandenburg",
                                                   "Bremen",
                                                   "Hamburg",
                                                   "Hessen",
                                                   "Mecklenburg-Vorpommern",
                                                   "Niedersachsen",
                                                   "Nordrhein-Westfalen",
                                                   "Rheinland-Pfalz",
                                                   "Saarland",
                                                   "Sachsen",
                                                   "Sachsen-Anhalt",
                                                   "Schleswig-Holstein",
                                                   "Thüringen"};

}  // namespace

const std::vector<std::string_view>& federalStates() {
  static const std::vector<std::string_view> names(kStates.begin(), kStates.end());
  return names;
}

// Both sides go through Holidays::codeOf, so a stored value is matched by its code and not by its
// spelling. -1 means that no state of the list matches.
int federalStateIndex(std::string_view stored) {
  const std::string code = Holidays::codeOf(stored);
  for (std::size_t i = 0; i < kStates.size(); ++i)
    if (Holidays::codeOf(kStates[i]) == code) return static_cast<int>(i);
  return -1;
}

// A three-way merge: what differs between `before` and `after` is written into `target`, and the
// rest of `target` stays. With before {a:1, b:2}, after {a:1, b:3} and target {a:5, b:2}, a is
// skipped and b is set, giving {a:5, b:3}. If both sides changed the same value, `after` wins.
// Arrays are replaced whole, not merged by element.
void rebaseSettings(Json& target, const Json& before, const Json& after) {
  for (auto it = after.begin(); it != after.end(); ++it) {
    auto was = before.find(it.key());
    if (was != before.end() && *was == *it) continue;
    auto into = target.find(it.key());
    // Goes a level deeper only where all three values are objects, so two people can change
    // different entries of one map: before {n:{a:1, b:1}}, after {n:{a:2, b:1}} and target
    // {n:{a:1, b:7}} give {n:{a:2, b:7}}. In other cases the whole value is written, also when
    // `target` no longer has the key.
    if (was != before.end() && was->is_object() && it->is_object() && into != target.end() &&
        into->is_object())
      rebaseSettings(*into, *was, *it);
    else
      target[it.key()] = *it;
  }
  // The loop above sees only keys that `after` still has, so removals need a pass of their own.
  // Without it a removed entry would survive in `target`.
  for (auto it = before.begin(); it != before.end(); ++it)
    if (!after.contains(it.key())) target.erase(it.key());
}

// The format is judged first, and its problem hides any problem with the number. If the highest
// issued number is 1041, a next number of 1041 or less is refused with 1042 named as the next free
// one, while 1042 passes. Without an issued number every next number passes.
std::optional<std::string> numberRangeProblem(
    const std::string& format, std::int64_t next,
    const std::optional<std::pair<std::int64_t, std::string>>& issued) {
  if (auto problem = numberFormatProblem(format)) return problem;
  if (issued && next <= issued->first) {
    std::string text = issued->second + " ist schon vergeben";
    // At the largest 64-bit value the addition would overflow, so the hint is left out.
    if (issued->first < std::numeric_limits<std::int64_t>::max())
      text += ", nächste freie Nummer: " + std::to_string(issued->first + 1);
    return text;
  }
  return std::nullopt;
}

// The cheap check, made before the file is read whole: the size, then the leading bytes. The
// file's extension plays no part, and whether the picture decodes is left to logoPrintProblem().
std::optional<std::string> logoProblem(const fs::path& file) {
  static const std::string kRefused = "Logo: nur PNG oder JPG bis 5 MB.";
  // With an error code a missing or unreadable file becomes a message instead of an exception.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return "Logo: Die Datei lässt sich nicht lesen.";
  if (size > kLogoMaxBytes) return kRefused;
  std::ifstream in(file, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  // gcount() cuts the view to what was really read, so the zero padding of `head` is not compared.
  // A file that is too short or did not open matches neither signature and is refused.
  const std::string_view first(head, static_cast<std::size_t>(in.gcount()));
  const bool png = first == std::string_view("\x89PNG\r\n\x1a\n", 8);
  const bool jpeg = first.starts_with("\xFF\xD8\xFF");
  if (!png && !jpeg) return kRefused;
  return std::nullopt;
}

std::optional<std::string> logoPrintProblem(std::string_view bytes) {
  if (pdf::Image::decode(bytes)) return std::nullopt;
  return std::string(kLogoDamaged);
}

// Month and day are padded to two digits (3 becomes 03), so the file names sort by day.
std::string backupFileName(const Date& day) {
  return fmt::format("Datensicherung_{}-{:02}-{:02}.json", day.year, day.month, day.day);
}

// ---- SettingsModel ----

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) { refresh(); }

void SettingsModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Must come before the pointer moves, or the former context's notices would still reach this
  // model.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    // The two notices differ in what happens to unsaved input: `changed` merges it with the new
    // state, while `storeChanged` drops it through reload(). Both mark the index stale first,
    // because the refresh() they lead to checks the number ranges.
    connect(context_, &StoreContext::changed, this, [this] {
      issuedStale_ = true;
      rebase();
    });
    connect(context_, &StoreContext::storeChanged, this, [this] {
      issuedStale_ = true;
      reload();
    });
  }
  // Set before reload(), whose range checks would otherwise answer from the former store's
  // documents.
  issuedStale_ = true;
  reload();
  emit storeContextChanged();
}

bool SettingsModel::canWrite() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->can(Permission::settingsWrite);
}

// Drops unsaved input and starts anew; without a store the page shows default settings. snapshot_
// and copy_ begin equal, so any later difference between them is the page's own. refreshLogo()
// comes before refresh() because the latter emits changed(), and the page would then read the old
// logo.
void SettingsModel::reload() {
  Store* s = context_ ? context_->store() : nullptr;
  snapshot_ = s ? deepCopy(s->company()) : CompanySettings{};
  copy_ = deepCopy(snapshot_);
  dirty_ = false;
  refreshLogo();
  refresh();
}

// Without unsaved input there is nothing to merge and a plain reload is enough. Otherwise dirty_
// stays set, as the page's changes are still unsaved.
void SettingsModel::rebase() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || !dirty_) {
    reload();
    return;
  }
  // What others changed meanwhile shows; what the page changed stays.
  Json target = s->company().toJson();
  // Needs the old snapshot_, which is moved on only after the merge. If the page edits the phone
  // while someone else changes the name from A to B, the copy gets name B and the new phone. The
  // new snapshot also says B, so the next comparison finds only the phone.
  rebaseSettings(target, snapshot_.toJson(), copy_.toJson());
  copy_ = CompanySettings::fromJson(target);
  snapshot_ = deepCopy(s->company());
  refreshLogo();
  refresh();
}

// The inputs change copy_ through here. dirty_ makes rebase() merge instead of reload, so a change
// made past this method would be lost at the next notice.
void SettingsModel::edit(const std::function<void(CompanySettings&)>& change) {
  if (change) change(copy_);
  dirty_ = true;
  refresh();
}

QStringList SettingsModel::states() const {
  QStringList out;
  for (std::string_view s : federalStates()) out << qstr(s);
  return out;
}

QVariantMap SettingsModel::sections() const {
  const auto& h = screenHooks().settings;
  return {{"apiSettings", h.apiSettings},
          {"bankConnections", h.bankConnections},
          {"layoutEditor", h.layoutEditor},
          {"periodLock", h.periodLock},
          {"sealedKeys", h.sealedKeys},
          {"syncSettings", h.syncSettings},
          {"autoBackup", h.autoBackup},
          {"dbCrypt", h.dbCrypt},
          {"update", h.update},
          {"helpInfo", h.helpInfo}};
}

bool SettingsModel::canOpenAccounts() const {
  return static_cast<bool>(screenHooks().openAccounts);
}

void SettingsModel::openAccounts(QQuickItem* page) const {
  if (screenHooks().openAccounts) screenHooks().openAccounts(page);
}

// Decodes only when the logo text differs from logoChecked_, as reload() and rebase() call this
// often with the same picture. Without a logo the remembered text is cleared too, so choosing the
// same picture again has it checked anew.
void SettingsModel::refreshLogo() {
  if (!copy_.logoBase64) {
    logoBytes_.clear();
    logoError_.clear();
    logoChecked_.clear();
    return;
  }
  // A logo stored before the check may be one the documents leave out: said
  // on the card, and once in the error log.
  if (*copy_.logoBase64 != logoChecked_) {
    logoChecked_ = *copy_.logoBase64;
    std::optional<std::string> problem;
    // An exception while decoding counts as a damaged logo, so one bad stored value does not keep
    // the page from loading.
    try {
      const Bytes bytes = base64Decode(logoChecked_);
      problem = logoPrintProblem(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
      problem = std::string(kLogoDamaged);
    }
    logoError_ = problem ? qstr("Logo: " + *problem) : QString();
    // The set outlives the model, so opening the page again does not log the same logo twice in
    // one run.
    static std::set<std::string> logged;
    if (problem && logged.insert(logoChecked_).second)
      ErrorLog::record("Einstellungen",
                       "Das gespeicherte Logo wird auf Belegen weggelassen: " + *problem);
    logoBytes_ = QByteArray::fromBase64(QByteArray::fromStdString(logoChecked_));
  }
}

// Rebuilds the three collections from copy_ in full, each in a local that is moved in when
// complete, and emits changed() once at the end. The logo is not included: whoever changes it must
// also call refreshLogo().
void SettingsModel::refresh() {
  const CompanySettings& c = copy_;
  QVariantMap f;
  for (const TextKey& k : kTexts)
    f[qstr(k.key)] = k.text ? qstr(c.*k.text) : qstr((c.*k.optional).value_or(""));
  for (const IntegerKey& k : kIntegers) f[qstr(k.key)] = QString::number(c.*k.value);
  for (const AmountKey& k : kAmounts) {
    // Stored text that does not parse shows as an empty field, not as 0, and stays stored until
    // the user enters something.
    auto value = parseDecimal(c.*k.value);
    f[qstr(k.key)] = value ? qstr(value->toString()) : QString();
  }
  for (const DateKey& k : kDates) {
    const auto& d = c.*k.value;
    f[qstr(k.key)] = d ? toQDate(d->date()) : QDate();
    // The additional key, such as datevUploadFromSet, tells the page whether a date is stored
    // without testing the date itself.
    f[qstr(k.key) + "Set"] = d.has_value();
  }
  for (const FlagKey& k : kFlagKeys) f[qstr(k.key)] = c.*k.value;
  f["state"] = qstr(c.state);
  f["stateIndex"] = federalStateIndex(c.state);
  f["defaultTaxKey"] = qstr(name(c.defaultTaxKey));
  f["chartOfAccounts"] = qstr(c.chartOfAccounts);
  // An unknown chart shows as the first entry, and so does an unknown syntax in the next line.
  // Showing it does not change what is stored.
  f["chartIndex"] = c.chartOfAccounts == "SKR04" ? 1 : 0;
  f["xrechnungIndex"] = c.xrechnungSyntax == "ubl" ? 1 : 0;
  for (int level = 1; level <= 3; ++level) {
    // The map is keyed by the level as text. A level without an entry shows an empty input, with
    // the built-in text as its hint.
    auto own = c.reminderTexts.find(std::to_string(level));
    f[QStringLiteral("reminderText%1").arg(level)] =
        own != c.reminderTexts.end() ? qstr(own->second) : QString();
    f[QStringLiteral("reminderHint%1").arg(level)] = qstr(defaultReminderText(level));
  }
  // The address check follows the typing; it does not block "Speichern".
  for (const auto& [key, value] : {std::pair{"datevUploadOutgoing", &c.datevUploadOutgoing},
                                   std::pair{"datevUploadIncoming", &c.datevUploadIncoming}})
    f[qstr(key) + "Error"] = qstr(DatevUpload::checkAddress(*value).value_or(""));
  f["datevUploadHint"] = qstr("…@" + std::string(DatevUpload::kDomain));
  f["logoButton"] = c.logoBase64 ? "Logo ersetzen" : "Logo hochladen";
  fields_ = std::move(f);

  QVariantList accounts;
  for (std::size_t i = 0; i < c.bankAccounts.size(); ++i) {
    const BankAccount& a = c.bankAccounts[i];
    // A hint only: the check digits fail, yet the account may be saved.
    const bool wrong = !trimSpace(a.iban).empty() && !ibanValid(a.iban);
    // Only the first account carries the flag for the documents, so removing it hands the flag to
    // the one after it.
    accounts << QVariantMap{{"iban", qstr(a.iban)},
                            {"bic", qstr(a.bic.value_or(""))},
                            {"bankName", qstr(a.bankName.value_or(""))},
                            {"accountName", qstr(a.accountName.value_or(""))},
                            {"onDocuments", i == 0},
                            {"ibanError", wrong ? "IBAN ungültig" : ""}};
  }
  bankAccounts_ = std::move(accounts);

  QVariantList ranges;
  // Taken once, so that all previews are rendered for the same moment, even around midnight.
  const LocalDateTime now = LocalDateTime::now();
  for (const NumberRange& row : kNumberRanges) {
    const std::string format = numberFormatOf(c, row.type);
    const std::int64_t next = nextOf(c, row);
    std::string preview;
    // A format may be half typed and not render yet. The dash keeps the row on the page, and its
    // error text comes from rangeError() below.
    try {
      preview = NumberSequence{format, next}._render(next, now);
    } catch (const FormatError&) {
      preview = "–";
    }
    ranges << QVariantMap{{"key", qstr(row.key)},
                          {"label", qstr(row.label)},
                          {"format", qstr(format)},
                          {"next", QString::number(next)},
                          {"preview", qstr("Vorschau: " + preview)},
                          {"error", qstr(rangeError(c, std::string(row.key)).value_or(""))}};
  }
  ranges_ = std::move(ranges);
  emit changed();
}

// ---- inputs ----

void SettingsModel::setText(const QString& key, const QString& text) {
  const TextKey* k = keyed(kTexts, key);
  if (!k) return;
  const std::string typed = text.toStdString();
  edit([&](CompanySettings& c) {
    switch (k->rule) {
      case TextRule::asTyped:
        c.*k->text = typed;
        break;
      case TextRule::trimmed:
        c.*k->text = std::string(trimSpace(typed));
        break;
      // Emptiness is judged on the raw text, so a single blank is stored as a blank.
      case TextRule::optional:
        c.*k->optional = typed.empty() ? std::nullopt : std::optional(typed);
        break;
      case TextRule::compact: {
        // Compacted first and tested afterwards, so blanks alone store none; "de 12" is stored as
        // "DE12".
        std::string compact = _compact(typed);
        c.*k->optional = compact.empty() ? std::nullopt : std::optional(std::move(compact));
        break;
      }
    }
  });
}

void SettingsModel::setInteger(const QString& key, const QString& text) {
  const IntegerKey* k = keyed(kIntegers, key);
  if (!k) return;
  auto value = wholeNumber(trimSpace(text.toStdString()));
  // Text that wholeNumber() refuses changes nothing, and the last good value stays in the copy.
  if (!value) return;
  // For a month 0 becomes 1 and 15 becomes 12; the other keys take the number as it is.
  if (k->month) value = std::clamp<std::int64_t>(*value, 1, 12);
  edit([&](CompanySettings& c) { c.*k->value = *value; });
}

void SettingsModel::setAmount(const QString& key, const QString& value) {
  const AmountKey* k = keyed(kAmounts, key);
  if (!k) return;
  Decimal d;
  // Unreadable input is not ignored as in setInteger() but stored as "0". Readable input is stored
  // in the decimal type's own text form.
  const std::string text = Decimal::tryParse(value.toStdString(), d) ? d.toString() : "0";
  edit([&](CompanySettings& c) { c.*k->value = text; });
}

void SettingsModel::setDate(const QString& key, const QDate& date) {
  const DateKey* k = keyed(kDates, key);
  auto day = fromQDate(date);
  // Input that yields no day is ignored and not taken as a wish to clear the date; clearDate() is
  // there for that.
  if (!k || !day) return;
  edit([&](CompanySettings& c) { c.*k->value = LocalDateTime(*day); });
}

void SettingsModel::clearDate(const QString& key) {
  const DateKey* k = keyed(kDates, key);
  if (!k) return;
  edit([&](CompanySettings& c) { c.*k->value = std::nullopt; });
}

void SettingsModel::setFlag(const QString& key, bool on) {
  const FlagKey* k = keyed(kFlagKeys, key);
  if (!k) return;
  edit([&](CompanySettings& c) { c.*k->value = on; });
}

// Each choice has a fixed set of values. One outside its set is dropped before edit(), so it does
// not mark the copy as changed.
void SettingsModel::setChoice(const QString& key, const QString& value) {
  const std::string v = value.toStdString();
  if (key == "state") {
    // federalStateIndex() compares codes and so may also match a code itself. Refusing
    // two-character values keeps a bare code from being stored where the drop-down gives full
    // names.
    if (federalStateIndex(v) < 0 || v.size() == 2) return;
    edit([&](CompanySettings& c) { c.state = v; });
  } else if (key == "defaultTaxKey") {
    for (const auto& e : kTaxKeyEntries)
      if (e.name == v) edit([&](CompanySettings& c) { c.defaultTaxKey = e.value; });
  } else if (key == "chartOfAccounts") {
    if (v == "SKR03" || v == "SKR04") edit([&](CompanySettings& c) { c.chartOfAccounts = v; });
  } else if (key == "xrechnungSyntax") {
    if (v == "cii" || v == "ubl") edit([&](CompanySettings& c) { c.xrechnungSyntax = v; });
  }
}

void SettingsModel::setReminderText(int level, const QString& text) {
  if (level < 1 || level > 3) return;
  const std::string key = std::to_string(level);
  const std::string typed = text.toStdString();
  edit([&](CompanySettings& c) {
    // A blank text brings back the built-in one.
    if (trimSpace(typed).empty())
      c.reminderTexts.erase(key);
    else
      c.reminderTexts[key] = typed;
  });
}

void SettingsModel::addBankAccount() {
  // The new row takes the company's name as account holder. Its IBAN is empty, which refresh()
  // does not report as an error.
  edit([](CompanySettings& c) { c.bankAccounts.push_back({.accountName = c.name}); });
}

void SettingsModel::setBankField(int index, const QString& key, const QString& text) {
  // The index comes from the page and may be older than a removal or a reload, so one out of range
  // is ignored.
  if (index < 0 || index >= static_cast<int>(copy_.bankAccounts.size())) return;
  const std::string typed = text.toStdString();
  edit([&](CompanySettings& c) {
    BankAccount& a = c.bankAccounts[static_cast<std::size_t>(index)];
    // Each field has its own clean-up: the IBAN loses its blanks and gets capitals, the BIC gets
    // capitals only, and the names stay as typed. An emptied BIC is stored as none, an emptied
    // name as an empty text.
    if (key == "iban") {
      a.iban = _compact(typed);
    } else if (key == "bic") {
      std::string bic = upperText(typed);
      a.bic = bic.empty() ? std::nullopt : std::optional(std::move(bic));
    } else if (key == "bankName") {
      a.bankName = typed;
    } else if (key == "accountName") {
      a.accountName = typed;
    }
  });
}

void SettingsModel::removeBankAccount(int index) {
  if (index < 0 || index >= static_cast<int>(copy_.bankAccounts.size())) return;
  // The accounts behind the removed one move up by one, so an index the page took earlier may now
  // mean another account.
  edit([&](CompanySettings& c) { c.bankAccounts.erase(c.bankAccounts.begin() + index); });
}

// Takes any text, even an unusable format, so that typing is not interrupted. The row shows the
// problem through refresh(), and save() refuses it; the same holds for a next number that is
// already issued.
void SettingsModel::setNumberFormat(const QString& key, const QString& text) {
  const std::string k = key.toStdString();
  const std::string typed = text.toStdString();
  edit([&](CompanySettings& c) { c.numberFormats[k] = typed; });
}

void SettingsModel::setNextNumber(const QString& key, const QString& text) {
  auto value = wholeNumber(trimSpace(text.toStdString()));
  if (!value) return;
  const std::string k = key.toStdString();
  edit([&](CompanySettings& c) { c.nextNumbers[k] = *value; });
}

// ---- logo ----

bool SettingsModel::chooseLogo(const QUrl& file) {
  if (file.isEmpty()) return false;  // cancelled
  const fs::path path = file.toLocalFile().toStdString();
  // The checks run from cheap to costly: local file, size and signature, then the whole content
  // through the PDF decoder and at last through Qt. The first problem ends in an error toast and
  // leaves the current logo in place.
  std::optional<std::string> problem =
      file.isLocalFile() ? logoProblem(path) : "Logo: Die Datei lässt sich nicht lesen.";
  QByteArray bytes;
  if (!problem) {
    std::ifstream in(path, std::ios::binary);
    bytes = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    // Only a picture the documents can draw is kept, judged by the PDF
    // renderer's own decoder: Qt shows some damaged files that it refuses.
    if (!in.good() && !in.eof())
      problem = "Logo: Die Datei lässt sich nicht lesen.";
    else if (auto damaged = logoPrintProblem(
                 std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
      problem = std::move(damaged);
    else if (QImage image; !image.loadFromData(bytes))
      problem = "Logo: nur PNG oder JPG bis 5 MB.";
  }
  if (problem) {
    if (context_) context_->toast(qstr(*problem), true);
    return false;
  }
  const std::string base64 = bytes.toBase64().toStdString();
  edit([&](CompanySettings& c) { c.logoBase64 = base64; });
  // edit() has already emitted changed(), but at that point logoBytes_ still held the former
  // picture. Hence the logo is refreshed now and the page told a second time.
  refreshLogo();
  emit changed();
  return true;
}

void SettingsModel::removeLogo() {
  edit([](CompanySettings& c) { c.logoBase64 = std::nullopt; });
  // As in chooseLogo(), the bytes are cleared only after edit() has emitted, so a second changed()
  // must follow.
  refreshLogo();
  emit changed();
}

// ---- number ranges ----

void SettingsModel::indexIssued() {
  // Groups the issued numbers by sequence key, so document types sharing a sequence are checked
  // together; documents without a number are left out. highest_ is derived from this index and
  // must be emptied with it. The stale mark goes even without a store, which leaves an empty and
  // valid index.
  issued_.clear();
  highest_.clear();
  issuedStale_ = false;
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  for (const SalesDoc& d : s->docs)
    if (d.number && !d.number->empty())
      issued_[std::string(sequenceKey(d.type))].push_back({*d.number, d.date});
}

std::optional<std::pair<std::int64_t, std::string>> SettingsModel::highestIssued(
    const std::string& key, const std::string& format) {
  // refresh() asks for every range after every edit, so the answer is kept for each pair of key
  // and format, and the documents are scanned only for a new pair.
  if (issuedStale_) indexIssued();
  // The entry is created empty before the search. For a range without issued numbers that empty
  // entry is already the right answer to keep.
  auto [at, made] = highest_.try_emplace({key, format});
  if (!made) return at->second;
  auto list = issued_.find(key);
  if (list == issued_.end()) return std::nullopt;
  // Numbers are read back through the format being checked, so those it cannot read do not count.
  // If 998, 1002 and 1001 are read, the result is 1002 together with its full text, which the
  // message quotes.
  const NumberReader reader(format);
  std::optional<std::pair<std::int64_t, std::string>> best;
  for (const Issued& i : list->second)
    if (auto n = reader.read(i.number, i.date); n && (!best || *n > best->first))
      best = std::pair(*n, i.number);
  // Each format typed keeps its answer until the next change notice.
  if (highest_.size() > 256) highest_.clear();
  // Looked up again by key, because the clear() above may have removed the entry that `at` points
  // to.
  return highest_[{key, format}] = best;
}

std::optional<std::string> SettingsModel::rangeError(const CompanySettings& s,
                                                     const std::string& key) {
  // Works on the settings passed in and not on copy_, so refresh() can check the page's copy and
  // save() the merged result with the same rule. A key outside the table has no problem to report.
  for (const NumberRange& row : kNumberRanges) {
    if (row.key != key) continue;
    const std::string format = numberFormatOf(s, row.type);
    return numberRangeProblem(format, nextOf(s, row), highestIssued(key, format));
  }
  return std::nullopt;
}

// Stops at the first problem in table order. The label goes in front because the toast appears
// away from the row it speaks of.
std::optional<std::string> SettingsModel::firstRangeError(const CompanySettings& s) {
  for (const NumberRange& row : kNumberRanges)
    if (auto problem = rangeError(s, std::string(row.key)))
      return std::string(row.label) + ": " + *problem;
  return std::nullopt;
}

// ---- saving and the backup ----

bool SettingsModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // Only what the page changed, onto the settings as stored now.
  Json target = s->company().toJson();
  // The merge goes into a separate object and not into copy_, so a refused save leaves the page's
  // input as it was.
  rebaseSettings(target, snapshot_.toJson(), copy_.toJson());
  CompanySettings next = CompanySettings::fromJson(target);
  // Checked on the merged settings, since a format changed elsewhere and a next number typed here
  // may clash only once they are together.
  if (auto problem = firstRangeError(next)) {
    context_->toast(qstr(*problem), true);
    return false;
  }
  const bool saved = storeCall(context_, [&] {
    s->company() = std::move(next);
    s->saveCompany();
  });
  // Returning before reload() matters here: reload() would drop the page's input that was not
  // saved.
  if (!saved) return false;
  // The lock date the repository kept shows from now on.
  reload();
  context_->toast("Einstellungen gespeichert");
  return true;
}

QVariant SettingsModel::backup() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return {};
  // Filled only after exportAll() has returned, so without a store or after a failed export the
  // page gets an invalid QVariant. Nothing is written to disk here; the page receives a file name
  // and the bytes.
  QVariant out;
  storeCall(context_, [&] {
    const std::string text = s->exportAll();
    out = QVariantMap{{"name", qstr(backupFileName(Date::today()))},
                      {"bytes", QByteArray::fromStdString(text)}};
  });
  return out;
}

}  // namespace korvane::ui
