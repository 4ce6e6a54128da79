/*
 * Turns accent colours into hex text and back, and carries the colour mode and accent between the
 * settings section and the repository's device preferences. In the model the user's choices of
 * mode, swatch, hex colour and reset all end in set(), which builds the next values, hands them to
 * the saver and keeps them only if it does not throw. In the other direction, a change notice of
 * the store context leads through readStore() to setPrefs(). Saving works on the open repository's
 * preferences, which are put back when the write fails.
 */
#include "ui/shell/appearance.h"

#include <fmt/format.h>

#include <QColor>
#include <QVariantMap>
#include <exception>

#include "data/src/error_log.h"
#include "data/src/store.h"
#include "mervask/src/api/exception.h"

namespace korvane::ui {

// The mask drops the alpha byte, which would otherwise give eight digits: 0xFFF26B3A becomes
// "#F26B3A".
std::string hexOf(Argb colour) { return fmt::format("#{:06X}", colour & 0xFFFFFF); }

std::optional<Argb> parseHex(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  std::string s(text);
  // Only one "#" is removed, wherever it stands, so "##F26B3A" still has seven characters and is
  // refused by the length check.
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  if (s.size() != 6) return std::nullopt;
  Argb v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit shifts the value by four bits: "F2" gives 15, then 15 * 16 + 2 = 242. Six digits
    // fill 24 bits at most, which leaves the top byte free for the opaque alpha set below.
    v = v * 16 + static_cast<Argb>(d);
  }
  return 0xFF000000u | v;
}

}  // namespace korvane::ui

namespace korvane::ui {

const std::vector<NamedAccent>& namedAccents() {
  static const std::vector<NamedAccent> accents{{"Petrol", kDefaultAccent},
                                                {"Orange", 0xFFF26B3A},
                                                {"Bernstein", 0xFFD97706},
                                                {"Terrakotta", 0xFFC4513A}};
  return accents;
}

AppearancePrefs appearanceOf(const UiPrefs& ui) {
  AppearancePrefs p{.themeMode = ui.themeMode};
  if (ui.accent) p.accent = static_cast<Argb>(*ui.accent);
  return p;
}

void saveAppearance(Store& store, const AppearancePrefs& prefs) {
  // saveUi stores what is in `ui`, so the new values have to go in first; the copy undoes that on
  // failure. The rethrow lets set() report the error.
  const UiPrefs before = store.ui;
  store.ui.themeMode = prefs.themeMode;
  store.ui.accent = prefs.accent ? std::optional<std::int64_t>(*prefs.accent) : std::nullopt;
  try {
    store.saveUi();
  } catch (...) {
    store.ui = before;
    throw;
  }
}

void AppearanceModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &AppearanceModel::readStore);
    // The store is looked up at each save, so the saver follows the context to another repository.
    // With none open it writes nothing and does not throw, and set() then keeps the values in the
    // model alone.
    setSaver([this](const AppearancePrefs& p) {
      if (Store* s = context_ ? context_->store() : nullptr) saveAppearance(*s, p);
    });
  }
  readStore();
  emit storeContextChanged();
}

void AppearanceModel::readStore() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // An empty hex field is filled even when the stored values are the defaults.
  AppearancePrefs stored = appearanceOf(s->ui);
  if (stored != prefs_ || hexText_.isEmpty()) setPrefs(stored);
}

void AppearanceModel::setPrefs(const AppearancePrefs& prefs) {
  prefs_ = prefs;
  emit prefsChanged();
  if (hexText_.isEmpty()) setHexText(QString::fromStdString(hexOf(currentAccent())));
}

// Without a stored accent currentAccent() is the default, so the default's swatch is the selected
// one. An accent that matches none of the four selects nothing.
QVariantList AppearanceModel::swatches() const {
  QVariantList out;
  for (const auto& a : namedAccents())
    out << QVariantMap{{"name", QString::fromUtf8(a.name.data(), a.name.size())},
                       {"colour", QColor::fromRgba(a.colour)},
                       {"selected", a.colour == currentAccent()}};
  return out;
}

void AppearanceModel::setHexText(const QString& text) {
  if (text == hexText_) return;
  hexText_ = text;
  emit hexTextChanged();
}

void AppearanceModel::setHexError(const QString& error) {
  if (error == hexError_) return;
  hexError_ = error;
  emit hexErrorChanged();
}

void AppearanceModel::chooseMode(const QString& mode) {
  if (mode != "system" && mode != "light" && mode != "dark") return;
  set(std::nullopt, mode.toStdString(), false);
}

void AppearanceModel::chooseSwatch(int index) {
  const auto& accents = namedAccents();
  if (index < 0 || index >= static_cast<int>(accents.size())) return;
  Argb c = accents[static_cast<std::size_t>(index)].colour;
  // The default colour is stored as no accent at all. The field shows the
  // colour once it is stored; after a refusal it keeps the stored one.
  if (set(c, std::nullopt, c == kDefaultAccent)) setHexText(QString::fromStdString(hexOf(c)));
}

void AppearanceModel::applyHex() {
  auto c = parseHex(hexText_.toStdString());
  if (!c) {
    setHexError("z. B. #0E7C7B");
    return;
  }
  // Cleared before saving, because the text itself is valid; a failed save shows in saveError
  // instead.
  setHexError({});
  set(*c, std::nullopt, false);
}

void AppearanceModel::reset() {
  if (set(std::nullopt, std::nullopt, true))
    setHexText(QString::fromStdString(hexOf(kDefaultAccent)));
}

bool AppearanceModel::set(std::optional<Argb> accent, std::optional<std::string> mode,
                          bool resetAccent) {
  AppearancePrefs next = prefs_;
  if (mode) next.themeMode = *mode;
  if (accent) next.accent = accent;
  // Has to follow the line above: for the default swatch chooseSwatch passes both a colour and
  // resetAccent, and the reset must win.
  if (resetAccent) next.accent.reset();
  QString error;
  try {
    // The saver runs before prefs_ is assigned, so an exception leaves the model at its earlier
    // values. Without a saver the change counts as stored.
    if (saver_) saver_(next);
    prefs_ = next;
  } catch (const mervask::DatabaseException& e) {
    // A full disk in the user's words; the file system's and the path in the log.
    ErrorLog::record("Oberfläche", e.message() + (e.detail().empty() ? "" : " – " + e.detail()));
    error = QString::fromStdString("Speichern fehlgeschlagen: " + e.message());
  } catch (const std::exception& e) {
    // The stored values stay as they were; the section tells why.
    error = QString::fromStdString(std::string("Speichern fehlgeschlagen: ") + e.what());
  }
  if (error != saveError_) {
    saveError_ = error;
    emit saveErrorChanged();
  }
  // Sent after a refusal too, so that controls bound to these values read them again and return to
  // what is in force.
  emit prefsChanged();
  return error.isEmpty();
}

}  // namespace korvane::ui
