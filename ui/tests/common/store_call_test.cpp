#include "ui/common/store_call.h"

#include <gtest/gtest.h>

#include "mervask/src/api/exception.h"

namespace korvane::ui {
namespace {

// A full disk while a screen saves: the user reads the German text, the file
// system's words and the path stay behind "Details".
TEST(StoreCall, AFailedWriteShowsItsMessageWithTheDetailBehindIt) {
  StoreContext context;
  std::vector<std::tuple<QString, bool, QString>> toasts;
  QObject::connect(&context, &StoreContext::toastRequested,
                   [&](const QString& m, bool error, const QString& details) {
                     toasts.emplace_back(m, error, details);
                   });
  EXPECT_FALSE(storeCall(&context, [] {
    throw mervask::DatabaseException(
        mervask::DatabaseException::errWriteFailed,
        "Kein Speicherplatz mehr auf dem Datenträger: Die Änderung wurde nicht gespeichert.",
        "cannot write, path = '/daten/korvane.db' (No space left on device)");
  }));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(std::get<0>(toasts[0]),
            "Kein Speicherplatz mehr auf dem Datenträger: Die Änderung wurde nicht gespeichert.");
  EXPECT_TRUE(std::get<1>(toasts[0]));
  EXPECT_TRUE(std::get<2>(toasts[0]).contains("/daten/korvane.db"));
}

}  // namespace
}  // namespace korvane::ui
