// A Factur-X XML our own writer wrote and seven copies of it broken by hand
// (testdata/einvoice), each read bare and inside a PDF/A-3 that our own
// PDF/A writer built: only the sound one is binding, each broken one names
// its first fault.

#include <gtest/gtest.h>

#include "core/tests/support/facturx_pdf.h"
#include "data/tests/receipt_test_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::recognizeForTest;

using testing::facturXPdf;
const fs::path kFixtures = testing::kEInvoiceFixtures;

TEST(ReceiptEInvoice, OnlyASoundEInvoiceIsBindingBareAndInsideAPdf) {
  const std::string sound = readBytes(kFixtures / "facturx.xml");
  ASSERT_FALSE(sound.empty());
  const std::string d16b = "Schema CII D16B: ";
  struct Case {
    const char* file;
    std::string defect;  // the first fault; empty for the sound invoice
  } cases[] = {
      {"facturx.xml", ""},
      {"facturx-id-typecode-swapped.xml",
       d16b + "Element „TypeCode“ in Zeile 12 ist an dieser Stelle nicht erlaubt, erwartet "
              "wird „ID“"},
      {"facturx-unknown-element.xml",
       d16b + "Element „Bearbeiter“ in Zeile 17 ist an dieser Stelle nicht erlaubt, erwartet "
              "wird „CopyIndicator“, „Purpose“, „ControlRequirementIndicator“, „LanguageID“ "
              "u. a."},
      {"facturx-id-twice.xml",
       d16b + "Element „ID“ in Zeile 13 ist an dieser Stelle nicht erlaubt, erwartet wird "
              "„Name“, „TypeCode“ oder „IssueDateTime“"},
      {"facturx-delivery-renamed.xml",
       d16b + "Element „ApplicableTradeDelivery“ in Zeile 119 ist an dieser Stelle nicht "
              "erlaubt, erwartet wird „ApplicableHeaderTradeDelivery“"},
      {"facturx-foreign-namespace.xml",
       "Wurzelelement „CrossIndustryInvoice“ steht im Namensraum "
       "„urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:13“ statt in "
       "„urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100“"},
      {"facturx-typecode-999.xml",
       "Rechnungsart (BT-3) „999“ ist kein Code der Liste UNTDID 1001 für Rechnungen und "
       "Gutschriften"},
      {"facturx-currency-euros.xml",
       "Rechnungswährung (BT-5) „EUROS“ ist kein Währungscode nach ISO 4217"},
  };
  for (const Case& c : cases) {
    const std::string xml = readBytes(kFixtures / c.file);
    ASSERT_FALSE(xml.empty()) << c.file;
    const std::pair<std::string, std::string> reads[] = {{"rechnung.xml", xml},
                                                         {"rechnung.pdf", facturXPdf(xml)}};
    for (const auto& [name, bytes] : reads) {
      SCOPED_TRACE(std::string(c.file) + " als " + name);
      const RecognizedReceipt r = recognizeForTest(bytes, name);
      EXPECT_EQ(r.source, name.ends_with(".pdf") ? "ZUGFeRD" : "XRechnung");
      EXPECT_EQ(r.eInvoiceDefect, c.defect);
      EXPECT_EQ(r.structured(), c.defect.empty());
      // The values are still taken, for the user to check.
      EXPECT_EQ(r.documentNumber, "RE-2025-0042");
    }
  }
}

}  // namespace
}  // namespace korvane
