#include "ui/shell/appearance.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "data/tests/store_fixture.h"
#include "ui/shell/theme.h"
#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

struct Section : ::testing::Test {
  AppearanceModel model;
  std::vector<AppearancePrefs> saved;
  void SetUp() override {
    model.setSaver([this](const AppearancePrefs& p) { saved.push_back(p); });
    model.setPrefs({});
  }
  int selectedSwatch() const {
    auto list = model.swatches();
    for (int i = 0; i < list.size(); ++i)
      if (list[i].toMap()["selected"].toBool()) return i;
    return -1;
  }
};

TEST_F(Section, HexFieldStartsWithTheCurrentAccent) {
  EXPECT_EQ(model.hexText(), "#0E7C7B");
  EXPECT_EQ(selectedSwatch(), 0);
  AppearanceModel other;
  other.setPrefs({"dark", 0xFFF26B3A});
  EXPECT_EQ(other.hexText(), "#F26B3A");
}

TEST_F(Section, TypedCodesAreReadOrRefused) {
  model.setHexText("  #0e7c7b ");
  model.applyHex();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].accent, std::optional<Argb>(0xFF0E7C7B));  // stored, not reset
  EXPECT_TRUE(model.hasAccent());
  EXPECT_EQ(model.hexText(), "  #0e7c7b ");  // the typed text stays
  for (const char* bad : {"0E7C7", "FF0E7C7B", "#12345G", ""}) {
    model.setHexText(bad);
    model.applyHex();
    EXPECT_EQ(model.hexError(), "z. B. #0E7C7B") << bad;
  }
  EXPECT_EQ(saved.size(), 1u);
  model.setHexText("12#3456");
  model.applyHex();
  EXPECT_EQ(model.hexError(), "");
  EXPECT_EQ(saved.back().accent, std::optional<Argb>(0xFF123456));
  EXPECT_EQ(selectedSwatch(), -1);  // none of the named colours
}

TEST_F(Section, PetrolSwatchStoresNoAccentAndResetRemovesIt) {
  model.chooseSwatch(2);
  EXPECT_EQ(saved.back().accent, std::optional<Argb>(0xFFD97706));
  EXPECT_EQ(model.hexText(), "#D97706");
  EXPECT_EQ(selectedSwatch(), 2);
  model.chooseSwatch(0);
  EXPECT_FALSE(saved.back().accent.has_value());
  EXPECT_FALSE(model.hasAccent());  // no "Zurücksetzen"
  EXPECT_EQ(selectedSwatch(), 0);
  model.setHexText("#F26B3A");
  model.applyHex();
  model.reset();
  EXPECT_FALSE(saved.back().accent.has_value());
  EXPECT_EQ(model.hexText(), "#0E7C7B");
}

TEST_F(Section, ModeAndAccentAreIndependent) {
  model.chooseSwatch(3);
  model.chooseMode("dark");
  EXPECT_EQ(saved.back().themeMode, "dark");
  EXPECT_EQ(saved.back().accent, std::optional<Argb>(0xFFC4513A));
  model.chooseSwatch(1);
  EXPECT_EQ(saved.back().themeMode, "dark");
  model.chooseMode("bunt");  // not a mode: nothing stored
  EXPECT_EQ(saved.size(), 3u);
}

TEST_F(Section, FailedSaveKeepsTheStoredValues) {
  model.setSaver([](const AppearancePrefs&) { throw std::runtime_error("Datei gesperrt"); });
  model.chooseMode("light");
  EXPECT_EQ(model.themeMode(), "system");
  EXPECT_EQ(model.saveError(), "Speichern fehlgeschlagen: Datei gesperrt");
}

// The section stores through the repository's device preferences; a new
// start reads them back.
TEST(AppearanceStore, ChoicesAreStoredAsDevicePreferences) {
  testing::TestRepository repo("appearance-store");
  auto context = repo.context();
  int notified = 0;
  QObject::connect(context.get(), &StoreContext::changed, [&] { ++notified; });
  AppearanceModel model;
  model.setStoreContext(context.get());
  EXPECT_EQ(model.themeMode(), "system");
  EXPECT_EQ(model.hexText(), "#0E7C7B");

  model.chooseMode("dark");
  model.chooseSwatch(1);
  EXPECT_EQ(notified, 2);  // each change notifies, so the theme is rebuilt
  repo.reopen(*context);
  EXPECT_EQ(context->store()->ui.themeMode, "dark");
  EXPECT_EQ(context->store()->ui.accent, std::optional<std::int64_t>(0xFFF26B3A));
  EXPECT_EQ(model.currentAccent(), 0xFFF26B3Au);  // read from the new repository

  model.chooseSwatch(0);  // Petrol is no stored accent at all
  repo.reopen(*context);
  EXPECT_FALSE(context->store()->ui.accent.has_value());
  EXPECT_EQ(context->store()->ui.themeMode, "dark");

  // A preference that another screen changed shows at once.
  context->store()->ui.themeMode = "light";
  context->store()->saveUi();
  EXPECT_EQ(model.themeMode(), "light");
}

// A write that fails leaves the preferences in memory and on disk as they were.
TEST(AppearanceStore, FailedWriteKeepsTheDevicePreferences) {
  testing::TestRepository repo("appearance-failed");
  auto context = repo.context();
  AppearanceModel model;
  model.setStoreContext(context.get());
  model.chooseSwatch(2);
  context->store()->close();  // every write now fails
  model.chooseMode("dark");
  model.chooseSwatch(0);
  EXPECT_EQ(model.saveError().left(25), "Speichern fehlgeschlagen:");
  EXPECT_EQ(model.themeMode(), "system");
  EXPECT_EQ(model.currentAccent(), 0xFFD97706u);
  EXPECT_EQ(context->store()->ui.themeMode, "system");
  EXPECT_EQ(context->store()->ui.accent, std::optional<std::int64_t>(0xFFD97706));
  repo.reopen(*context);
  EXPECT_EQ(context->store()->ui.accent, std::optional<std::int64_t>(0xFFD97706));
  model.chooseMode("light");  // writable again: the error goes
  EXPECT_EQ(model.saveError(), "");
}

// Unreadable stored preferences: no choice overwrites them until the user
// replaces them on purpose.
TEST(AppearanceStore, UnreadablePreferencesAreReplacedOnlyOnRequest) {
  testing::TestRepository repo("appearance-unreadable");
  const Json broken{{"themeMode", Json::array({1})}};
  repo.put("local", "ui", broken);
  auto context = repo.context();
  std::vector<std::pair<QString, bool>> toasts;
  QObject::connect(context.get(), &StoreContext::toastRequested,
                   [&](const QString& m, bool error) { toasts.emplace_back(m, error); });
  ASSERT_TRUE(context->uiUnreadable());
  AppearanceModel model;
  model.setStoreContext(context.get());
  model.chooseMode("dark");
  EXPECT_FALSE(model.saveError().isEmpty());
  repo.reopen(*context);
  ASSERT_TRUE(context->uiUnreadable());

  context->store()->ui.themeMode = "dark";
  EXPECT_TRUE(context->replaceUnreadableUi());
  EXPECT_FALSE(context->uiUnreadable());
  ASSERT_FALSE(toasts.empty());
  EXPECT_FALSE(toasts.back().second);
  repo.reopen(*context);
  EXPECT_FALSE(context->uiUnreadable());
  EXPECT_TRUE(context->store()->unreadable.empty());
  EXPECT_EQ(context->store()->ui.themeMode, "dark");
}

// A full disk: the refusal is told and the window keeps the theme that is
// stored, the one the next start shows.
TEST(AppearanceStore, AFullDiskKeepsTheStoredThemeAndAccent) {
  const auto path = testing::testOutDir("ui-store") / "appearance-full.db";
  std::filesystem::remove(path);
  testing::FlakyFileSystem disk;
  mervask::DatabaseFactoryIo factory(disk);
  StoreContext context;
  context.setStore(Store::_load(factory.openDatabase(path.string())));
  ThemeModel theme;
  QObject::connect(&context, &StoreContext::themeChanged, [&] { context.applyTheme(&theme); });
  AppearanceModel model;
  model.setStoreContext(&context);
  model.chooseMode("light");
  ASSERT_FALSE(theme.darkMode());

  disk.failWrites = true;
  model.chooseMode("dark");
  EXPECT_TRUE(model.saveError().startsWith("Speichern fehlgeschlagen: Kein Speicherplatz"))
      << model.saveError().toStdString();
  EXPECT_EQ(model.themeMode(), "light");
  EXPECT_EQ(context.store()->ui.themeMode, "light");
  EXPECT_FALSE(theme.darkMode());
  // An accent the disk refuses is neither shown nor written into the field.
  model.chooseSwatch(1);
  EXPECT_FALSE(theme.darkMode());
  EXPECT_EQ(context.store()->ui.accent, std::nullopt);
  EXPECT_EQ(theme.accent(), QColor::fromRgba(kDefaultAccent));
  EXPECT_EQ(model.hexText().toStdString(), "#0E7C7B");

  disk.failWrites = false;
  model.chooseMode("dark");
  EXPECT_TRUE(theme.darkMode());
  EXPECT_EQ(model.saveError(), "");
  context.setStore(nullptr);
}

}  // namespace
}  // namespace korvane::ui
