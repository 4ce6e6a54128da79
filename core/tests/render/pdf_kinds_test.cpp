// Every kind of document the renderer hands to the layouts, in both styles, checked with
// Debian's PDF tools.
#include <gtest/gtest.h>

#include "core/src/render/pdf_invoice.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::flatText;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;

Invoice kindInvoice() {
  Invoice inv;
  inv.number = "A-2024-5";
  inv.issueDate = Date{2024, 6, 3};
  inv.seller = {.name = "Muster Bau GmbH",
                .address = {.street = "Hauptstraße 1", .postcode = "50667", .city = "Köln"}};
  inv.buyer = {.name = "Familie Schmidt",
               .address = {.street = "Gartenweg 2", .postcode = "50999", .city = "Köln"}};
  inv.lines = {{.id = "1",
                .name = "Dachrinne erneuern",
                .quantity = "8"_d,
                .unitCode = "MTR",
                .netPrice = "35"_d,
                .taxRate = "19"_d}};
  inv.paymentInstructions = {.iban = "DE02120300000000202051", .dueDate = Date{2024, 6, 17}};
  korvane::testing::expectEn16931(inv);
  return inv;
}

std::string longSignature() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "Hiermit beauftrage ich die Arbeiten zum Angebot A-2024-5. ";
  return s;
}

struct Kind {
  const char* name;
  PdfOptions options;
  std::vector<const char*> present;
  std::vector<const char*> absent;
};

std::vector<Kind> kinds() {
  std::vector<PdfRow> deliveryRows{
      {.pos = "1", .name = "Dachrinne erneuern", .unit = "MTR", .quantity = "8"_d}};
  return {
      {"quote",
       {.title = "Angebot A-2024-5",
        .numberLabel = "Angebotsnummer",
        .dateLabel = "Angebotsdatum",
        .showPaymentInfo = false,
        .signatureText = longSignature()},
       {"Angebot A-2024-5", "333,20", "Bestätigung des Auftraggebers", "Ort, Datum",
        "Unterschrift und Firmenstempel des Auftraggebers"},
       {"Bitte überweisen"}},
      {"delivery_note",
       {.title = "Lieferschein L-2024-2",
        .numberLabel = "Lieferscheinnummer",
        .rows = deliveryRows,
        .showPrices = false,
        .showTotals = false,
        .showPaymentInfo = false},
       {"Lieferschein L-2024-2", "Dachrinne erneuern"},
       {"35,00", "280,00", "Gesamt", "Bitte überweisen"}},
      {"reminder",
       {.title = "1. Mahnung zur Rechnung A-2024-5",
        .sums = std::vector<PdfSum>{{"Offener Betrag", "333.20"_d, false},
                                    {"Mahngebühr", "5"_d, false},
                                    {"Zu zahlender Betrag", "338.20"_d, true}}},
       {"1. Mahnung zur Rechnung A-2024-5", "Mahngebühr", "338,20"},
       {"Gesamtbetrag"}},
      {"english_invoice",
       {.language = "en"},
       {"Invoice A-2024-5", "Please transfer"},
       {"Bitte überweisen"}},
  };
}

TEST(PdfKinds, EveryKindInBothLayouts) {
  for (bool classic : {false, true}) {
    for (const auto& k : kinds()) {
      PdfLayout layout = classic ? PdfLayout{}.withClassicPreset() : PdfLayout{};
      InvoicePdf pdf(PdfResources::load());
      std::string name = std::string(classic ? "classic_" : "standard_") + k.name;
      auto file = keepPdf(name, pdf.build(kindInvoice(), layout, k.options, false));
      korvane::testing::expectSoundPdf(file);
      std::string t = flatText(pdfText(file));
      for (const char* s : k.present) EXPECT_NE(t.find(s), std::string::npos) << name << ": " << s;
      for (const char* s : k.absent) EXPECT_EQ(t.find(s), std::string::npos) << name << ": " << s;
    }
  }
}

// Wherever the page ends, the acceptance block stands whole on one page.
TEST(PdfKinds, AcceptanceBlockIsNeverSplit) {
  int moved = 0;
  for (int lines = 20; lines <= 56; lines += 4) {
    std::string head;
    for (int i = 1; i <= lines; ++i) head += "Einleitungszeile " + std::to_string(i) + "\n";
    PdfOptions o{.headText = head, .signatureText = longSignature()};
    InvoicePdf pdf(PdfResources::load());
    std::string bytes = pdf.build(kindInvoice(), {}, o, false);
    auto file = korvane::testing::testOutDir("pdf") / "signature_probe.pdf";
    korvane::testing::writeBytes(file, bytes);
    for (int page = 1; page <= 3; ++page) {
      std::string t = flatText(pdfText(file, page));
      if (t.find("Bestätigung des Auftraggebers") == std::string::npos) continue;
      EXPECT_NE(t.find("Unterschrift und Firmenstempel des Auftraggebers"), std::string::npos)
          << lines << " lines";
      if (page > 1 && flatText(pdfText(file, page - 1)).find("Gesamtbetrag") != std::string::npos) {
        ++moved;
        if (moved == 1) keepPdf("standard_quote_signature_next_page", bytes);
      }
    }
  }
  EXPECT_GT(moved, 0) << "no case moved the block to the next page";
}

}  // namespace
}  // namespace korvane
