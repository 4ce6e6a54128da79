/*
 * Tests the appearance model through its setters and through the preferences its saver receives.
 * The fixture records each saved value, so a test can check what was stored and also that refused
 * input stored nothing. The last test swaps in a saver that throws.
 */
#include "ui/appearance.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvane::ui {
namespace {

struct Section : ::testing::Test {
  AppearanceModel model;
  std::vector<AppearancePrefs> saved;
  void SetUp() override {
    model.setSaver([this](const AppearancePrefs& p) { saved.push_back(p); });
    // Loading must not reach the saver: the tests count entries in saved from zero after this
    // call.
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
  // The leading FF of the stored value does not appear in the text.
  EXPECT_EQ(other.hexText(), "#F26B3A");
}

TEST_F(Section, TypedCodesAreReadOrRefused) {
  model.setHexText("  #0e7c7b ");
  model.applyHex();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].accent, std::optional<Argb>(0xFF0E7C7B));  // stored, not reset
  EXPECT_TRUE(model.hasAccent());
  EXPECT_EQ(model.hexText(), "  #0e7c7b ");  // the typed text stays
  // In turn: five digits, eight digits, a letter beyond F, and nothing at all.
  for (const char* bad : {"0E7C7", "FF0E7C7B", "#12345G", ""}) {
    model.setHexText(bad);
    model.applyHex();
    EXPECT_EQ(model.hexError(), "z. B. #0E7C7B") << bad;
  }
  EXPECT_EQ(saved.size(), 1u);
  // The # is dropped wherever it stands, so this reads as 123456.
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
  // Swatch 0 has the default colour and is saved as no accent, whereas typing the same code stores
  // it as a value.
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
  // Swatch 3, mode dark and swatch 1 make the three saves; the refused mode adds none.
  EXPECT_EQ(saved.size(), 3u);
}

TEST_F(Section, FailedSaveKeepsTheStoredValues) {
  model.setSaver([](const AppearancePrefs&) { throw std::runtime_error("Datei gesperrt"); });
  model.chooseMode("light");
  // Still the mode from before the call, since the new one was not saved.
  EXPECT_EQ(model.themeMode(), "system");
  EXPECT_EQ(model.saveError(), "Speichern fehlgeschlagen: Datei gesperrt");
}

}  // namespace
}  // namespace korvane::ui
