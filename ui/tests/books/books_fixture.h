#pragma once

// A firm with complete settings (SKR03, fiscal year from January), its
// repository in a view context whose clock stands still, and the bookings,
// assets and audit entries the tests of the books screens start from.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/documents/doc_view_fixture.h"

namespace korvane::testing {

// Runs the event loop until the condition holds or five seconds passed.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
  return testing::runLoopUntil(condition, ms);
}

inline LocalDateTime at(const char* iso) { return LocalDateTime::parse(iso); }
inline Date dayOf(const char* iso) { return Date::parse(iso); }

// What the books tests share: a clock and a few records.
template <class Base>
class BooksBase : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    this->context->setNow(at("2026-03-16T10:00:00"));
  }
  Store& s() { return this->store(); }

  ManualBooking& book(const char* date, const char* account, const char* counter,
                      const char* amount, const char* text = "", const char* document = "") {
    ManualBooking b{.date = dayOf(date),
                    .account = account,
                    .counter = counter,
                    .amount = Decimal::parse(amount),
                    .text = text,
                    .document = document};
    return s().saveManualBooking(b);
  }
  FixedAsset& asset(const char* number, const char* name, const char* acquired, const char* cost,
                    int months = 36) {
    FixedAsset a{.number = number,
                 .name = name,
                 .acquired = LocalDateTime(dayOf(acquired)),
                 .cost = Decimal::parse(cost),
                 .usefulLifeMonths = months};
    return s().saveAsset(a);
  }
  void lockUntil(const char* iso) { s().lockUntil(LocalDateTime(dayOf(iso))); }

  // A file in this test's output folder.
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir =
        testOutDir("ui-books-tests") / (std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The rows Python's csv module reads from Windows-1252 bytes, one a line,
  // cells joined by "|".
  static std::string csvRows(const QByteArray& bytes, const std::filesystem::path& where) {
    std::ofstream(where, std::ios::binary) << bytes.toStdString();
    const std::string script =
        "import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'):\n"
        "    print('|'.join(r))";
    return runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " + shellQuote(script) + " " +
                   shellQuote(where.string()))
        .output;
  }
};

using BooksScreens = BooksBase<DocScreens>;
using BooksViews = BooksBase<DocViewScreens>;

}  // namespace korvane::testing
