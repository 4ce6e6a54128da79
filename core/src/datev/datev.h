#pragma once

// What the tax consultant imports into DATEV: the booking batch of a period
// (EXTF "Buchungsstapel", format category 21, version 13) and the
// description of the document images that travel beside it ("document.xml"
// of DATEV's document schema 6.0). Both are texts; the callers encode them
// (the batch with encodeAnsi, document.xml as UTF-8) and pack them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/ledger/datev_booking.h"

namespace korvane {

struct CompanySettings;

// The whole batch file for the bookings of `from` to the day before `to`,
// with the consultant's and the firm's numbers and the fiscal year from the
// exporter's books. Bookings whose amount is zero in cents are left out:
// they carry nothing, and DATEV takes no amount of 0,00. A booking that
// states no VAT (tax zero, no key) but touches an account with an automatic
// rate gets the key "40", which lifts the automatic, so that DATEV takes no
// VAT off it either.
std::string datevCsv(const DatevExporter& exporter, std::span<const DatevBooking> bookings,
                     const Date& from, const Date& to,
                     const LocalDateTime& now = LocalDateTime::now());

// The text in double quotes, inner quotes doubled.
std::string datevQuoted(std::string_view text);

// One document image of the package.
struct DatevDocumentFile {
  std::string guid{};      // the booking's document link, 36 characters
  std::string fileName{};  // inside the package, made by safeName
  std::string description{};
  std::string bytes{};    // a PDF or the stored receipt file
  bool incoming = false;  // an expense's receipt; else an outgoing document
  LocalDateTime date{};   // also the time of the archive entry
};

struct DatevDocumentPackage {
  // The content of "document.xml" for the files in list order.
  static std::string documentXml(const CompanySettings& settings,
                                 std::span<const DatevDocumentFile> files,
                                 const LocalDateTime& now = LocalDateTime::now());
  // The archive name of one image: the name's base cleaned to letters,
  // digits, "_" and "-" (at most 40), "_", the GUID's first eight characters
  // and the name's extension in lower case (".pdf" without one). `guid`
  // holds at least eight characters.
  static std::string safeName(std::string_view guid, std::string_view name);
  // & < > " as entities.
  static std::string _x(std::string_view text);
  // The bookings as the package carries them: a booking whose document link
  // names no file of the package (an invoice taken over without image)
  // loses its link and cost centre 2. It keeps its BU key and VAT, which
  // DATEV needs to book the invoice's tax.
  static std::vector<DatevBooking> linkedTo(std::span<const DatevBooking> bookings,
                                            std::span<const DatevDocumentFile> files);
};

}  // namespace korvane
