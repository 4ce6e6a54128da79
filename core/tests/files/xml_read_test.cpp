// Where the XML readers of other parties' files say they stopped: a place in the file as it
// was read, whatever code page it came in.

#include "core/src/files/xml_read.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "core/src/bank/bank.h"
#include "core/src/base/text.h"
#include "core/src/boq/gaeb.h"
#include "core/src/einvoice/einvoice_reader.h"

namespace korvane {
namespace {

// The message of what the reader throws; empty when it reads the text.
std::string failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The position a message names: "an Stelle N".
long positionIn(const std::string& message) {
  std::smatch m;
  if (!std::regex_search(message, m, std::regex("an Stelle (\\d+)"))) return -1;
  return std::stol(m[1]);
}

// The readers a user meets with a file from elsewhere, each as the program hands it the
// file's bytes: a GAEB tender (Windows-1252 when it is no UTF-8), a bank statement (the
// same), a received e-invoice (UTF-8 with bad bytes replaced).
std::vector<std::pair<const char*, std::function<void(const std::string&)>>> readers() {
  return {
      {"GAEB", [](const std::string& bytes) { GaebImporter::parse(std::string_view(bytes)); }},
      {"CAMT", [](const std::string& bytes) { BankImporter().parse(bytes, "umsatz.xml"); }},
      {"E-Rechnung", [](const std::string& bytes) { EInvoiceReader().read(lenientUtf8(bytes)); }}};
}

// A file of 3,000 bytes in Windows-1252 with many umlauts, each of which takes two or three
// bytes in the text the XML reader parses; its twin holds an ASCII letter for each of them,
// so that both files are one byte a character and the twin's place is the file's.
TEST(XmlErrorPosition, TheReadersNameAPlaceInTheFile) {
  const std::string umlauts =
      "Pr\xFC"
      "fung der Ma\xDF"
      "e \xE4\xF6\xFC \x80 ";
  struct Case {
    const char* name;
    std::string head, tail;
  } cases[] = {
      {"no root element", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!-- ", " -->\n"},
      {"end tag of another element", "<GAEB><Award><!-- ", " --></Ausschreibung></GAEB>"},
  };
  for (const Case& c : cases) {
    std::string file = c.head;
    while (file.size() + umlauts.size() + c.tail.size() <= 3000) file += umlauts;
    file += std::string(3000 - file.size() - c.tail.size(), ' ') + c.tail;
    ASSERT_EQ(file.size(), 3000u);
    std::string twin = file;
    for (char& ch : twin)
      if (static_cast<unsigned char>(ch) >= 0x80) ch = 'u';
    for (const auto& [reader, read] : readers()) {
      SCOPED_TRACE(std::string(c.name) + ", " + reader);
      const std::string message = failureOf([&] { read(file); });
      const long at = positionIn(message);
      EXPECT_GE(at, 0) << message;
      EXPECT_LE(at, 3000) << message;
      EXPECT_EQ(at, positionIn(failureOf([&] { read(twin); }))) << message;
    }
  }
}

}  // namespace
}  // namespace korvane
