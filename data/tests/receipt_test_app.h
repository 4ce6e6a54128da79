/*
 * Runs the asynchronous recognizeReceipt to its end, with the same own-company data for each call
 * and 15.06.2024 as the default for today.
 */
#pragma once

// Awaits a receipt reading on a Qt event loop, created once per test binary.

#include <QCoreApplication>

#include "data/src/receipt_reader.h"

namespace korvane::testing {

inline const ReceiptOwnData kReceiptOwn{.ibans = {"DE02120300000000202051"},
                                        .names = {"Muster Haustechnik GmbH"},
                                        .vatIds = {"DE111111111"}};

inline RecognizedReceipt recognizeForTest(const std::string& bytes, const std::string& name,
                                          const Date& today = Date{2024, 6, 15}) {
  // Static because QCoreApplication refers to argc and argv for as long as it lives.
  static int argc = 1;
  static char arg0[] = "tests";
  static char* argv[] = {arg0, nullptr};
  // Qt allows one application object per process, so an existing one is used.
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return QCoro::waitFor(recognizeReceipt(bytes, name, kReceiptOwn, today));
}

}  // namespace korvane::testing
