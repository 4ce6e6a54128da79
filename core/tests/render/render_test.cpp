#include "core/src/render/render.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/tests/support/business_rules.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::countOf;
using korvane::testing::flatText;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::runPdfTool;

// A firm whose data an e-invoice needs in full.
Books sampleBooks() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.street = "Hauptstraße 1";
  c.postcode = "50667";
  c.city = "Köln";
  c.phone = "0221 123456";
  c.email = "rechnung@musterbau.de";
  c.contactName = "Anna Muster";
  c.vatId = "DE123456789";
  c.taxNumber = "214/5678/9012";
  c.bankAccounts = {
      {.iban = "DE02120300000000202051", .bic = "BYLADEM1001", .bankName = "Sparkasse KölnBonn"}};
  return Books(c);
}

SalesDoc sampleDoc(DocType type) {
  SalesDoc d;
  d.type = type;
  d.date = LocalDateTime(Date{2024, 3, 5});
  d.dueDate = LocalDateTime(Date{2024, 3, 19});
  d.buyerName = "Bäckerei Groß";
  d.buyerStreet = "Ringstraße 5";
  d.buyerPostcode = "20095";
  d.buyerCity = "Hamburg";
  DocLine title{.kind = LineKind::text, .name = "Rohbau"};
  DocLine wall{.name = "Mauerwerk",
               .quantity = "10"_d,
               .unitCode = "MTK",
               .price = "50"_d,
               .discountPercent = "10"_d};
  DocLine empty{.kind = LineKind::text};
  d.lines = {title, wall, empty};
  testing::checkedInvoice(sampleBooks(), d);
  return d;
}

SalesDoc finalised(SalesDoc d, const char* number) {
  d.number = number;
  d.finalizedAt = LocalDateTime(Date{2024, 3, 5}, 10);
  d.status = DocStatus::open;
  return d;
}

std::string attachments(const std::filesystem::path& pdf) {
  return runPdfTool("pdfdetach -list '" + pdf.string() + "'").output;
}

// What the giro code on the first page says, as a banking app reads it; empty without one.
std::string giroCodeOf(const std::filesystem::path& pdf) {
  auto png = korvane::testing::testOutDir("pdf") / (pdf.stem().string() + "_scan");
  runPdfTool("pdftoppm -png -r 300 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + png.string() +
             "'");
  return runPdfTool("zbarimg --raw -q '" + png.string() + ".png'", false).output;
}

TEST(DocumentRenderer, DraftAndFinalisedInvoice) {
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  auto draft = keepPdf("render_draft_invoice", r.pdf(sampleDoc(DocType::invoice)));
  korvane::testing::expectSoundPdf(draft);
  std::string t = flatText(pdfText(draft));
  EXPECT_NE(t.find("ENTWURF Rechnung"), std::string::npos) << t;
  EXPECT_NE(t.find("für die ausgeführten Leistungen stellen wir Ihnen in Rechnung:"),
            std::string::npos);
  EXPECT_NE(t.find("ROHBAU"), std::string::npos);
  EXPECT_NE(t.find("abzgl. 10 % Rabatt auf 50,00 €"), std::string::npos);
  EXPECT_NE(t.find("450,00 €"), std::string::npos);
  EXPECT_NE(t.find("Vielen Dank für Ihren Auftrag."), std::string::npos);
  EXPECT_EQ(attachments(draft), "0 embedded files\n");
  // A draft has no number to quote: no transfer request, no giro code, in either layout.
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);
  EXPECT_EQ(giroCodeOf(draft), "");

  auto final =
      keepPdf("render_final_invoice", r.pdf(finalised(sampleDoc(DocType::invoice), "2024-1")));
  t = flatText(pdfText(final));
  EXPECT_NE(t.find("Rechnung 2024-1"), std::string::npos);
  EXPECT_NE(t.find("Bitte überweisen Sie 535,50 € unter Angabe der Rechnungsnummer 2024-1."),
            std::string::npos);
  EXPECT_NE(giroCodeOf(final).find("EUR535.50\n\n\n2024-1"), std::string::npos);
  EXPECT_NE(attachments(final).find("factur-x.xml"), std::string::npos);

  books.company.layout = PdfLayout{}.withClassicPreset();
  auto classicDraft = keepPdf("render_draft_invoice_classic", r.pdf(sampleDoc(DocType::invoice)));
  t = flatText(pdfText(classicDraft));
  EXPECT_NE(t.find("ENTWURF"), std::string::npos);
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);
  EXPECT_EQ(giroCodeOf(classicDraft), "");
}

// Noncharacters are valid UTF-8 that cairo refuses; pasted into a line they
// are dropped, in the PDF as in its e-invoice, and the rest of the text stays.
TEST(DocumentRenderer, NoncharactersInALineAreDroppedAndThePdfIsWritten) {
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  SalesDoc d = sampleDoc(DocType::invoice);
  d.lines[1].name = "Mauer\uFFFEwerk";
  d.lines[1].description = "Fugen\uFFFF glatt \uFDD0gestrichen\U0001FFFF, \U0010FFFEEcken";
  d.subject = "Rohbau\uFFFF Nord";
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "klassisch" : "modern");
    if (classic) books.company.layout = PdfLayout{}.withClassicPreset();
    const auto file = keepPdf(classic ? "render_noncharacters_classic" : "render_noncharacters",
                              r.pdf(finalised(d, "2024-9")));
    korvane::testing::expectSoundPdf(file);
    const std::string t = flatText(pdfText(file));
    EXPECT_NE(t.find("Mauerwerk"), std::string::npos) << t;
    EXPECT_NE(t.find("Fugen glatt gestrichen, Ecken"), std::string::npos) << t;
    EXPECT_NE(attachments(file).find("factur-x.xml"), std::string::npos);
  }
}

// An XML that a receiver would reject is not embedded: the PDF stays PDF/A-3 and says why.
TEST(DocumentRenderer, EmbedsTheEInvoiceOnlyWhenTheFirmsDataPassTheWritersChecks) {
  Books books = sampleBooks();
  books.company.phone = "";
  books.company.vatId.reset();
  books.company.taxNumber.reset();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  std::vector<std::string> warnings;
  auto file =
      keepPdf("render_final_invoice_without_einvoice",
              r.pdf(finalised(sampleDoc(DocType::invoice), "2024-3"), nullptr, false, &warnings));
  korvane::testing::expectSoundPdf(file);
  EXPECT_EQ(attachments(file), "0 embedded files\n");
  EXPECT_NE(runPdfTool("pdfinfo -meta '" + file.string() + "'").output.find("pdfaid:part"),
            std::string::npos);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "Die E-Rechnung (factur-x.xml) wurde nicht eingebettet: Steuernummer oder "
                "USt-IdNr. der eigenen Firma fehlt (EN 16931 BR-CO-26); Telefon der eigenen "
                "Firma fehlt (XRechnung BR-DE-6)"}));
  EXPECT_THROW(r.xrechnung(finalised(sampleDoc(DocType::invoice), "2024-3"), nullptr), StateError);
}

TEST(DocumentRenderer, OptionsByDocumentType) {
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  SalesDoc offer = sampleDoc(DocType::offer);
  offer.validUntil = LocalDateTime(Date{2024, 4, 5});
  std::string t = flatText(pdfText(keepPdf("render_offer", r.pdf(offer))));
  EXPECT_NE(t.find("Gültig bis 05.04.2024"), std::string::npos) << t;
  EXPECT_NE(t.find("Hiermit erteile(n) ich/wir der Muster Bau GmbH den Auftrag"),
            std::string::npos);
  EXPECT_NE(t.find("(Entwurf)"), std::string::npos);
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);

  t = flatText(pdfText(keepPdf("render_delivery_note", r.pdf(sampleDoc(DocType::deliveryNote)))));
  EXPECT_NE(t.find("Lieferscheinnummer"), std::string::npos);
  EXPECT_EQ(t.find("450,00"), std::string::npos);
  EXPECT_NE(t.find("Datum, Unterschrift"), std::string::npos);
  // No amount anywhere, a line discount's neither.
  EXPECT_EQ(t.find("Rabatt"), std::string::npos) << t;
  EXPECT_EQ(t.find("€"), std::string::npos);

  SalesDoc credit = finalised(sampleDoc(DocType::creditNote), "GS-1");
  auto creditPdf = keepPdf("render_credit_note", r.pdf(credit));
  t = flatText(pdfText(creditPdf));
  EXPECT_NE(t.find("Gutschrift GS-1"), std::string::npos) << t;
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);

  SalesDoc retained = sampleDoc(DocType::invoice);
  retained.retentionPercent = "2.5"_d;
  t = flatText(pdfText(keepPdf("render_retention", r.pdf(retained))));
  EXPECT_NE(t.find("Hinweis: Sicherheitseinbehalt 2,50 % nach Vereinbarung (§ 17 VOB/B)."),
            std::string::npos);
}

// Credit notes and cancellations have captions of their own and name the invoice they
// refer to, with its number and date.
TEST(DocumentRenderer, CreditNotesAndCancellationsNameTheirInvoice) {
  Books books = sampleBooks();
  SalesDoc invoice = finalised(sampleDoc(DocType::invoice), "RE-24-0007");
  invoice.date = LocalDateTime(Date{2024, 2, 20});
  SalesDoc credit = finalised(sampleDoc(DocType::creditNote), "GS-24-0001");
  credit.sourceDocId = invoice.id;
  SalesDoc cancel = finalised(sampleDoc(DocType::cancellation), "ST-24-0001");
  cancel.cancelsId = invoice.id;
  cancel.precedingNumbers = {"RE-24-0007"};
  SalesDoc unknown = finalised(sampleDoc(DocType::creditNote), "GS-24-0002");
  unknown.precedingNumbers = {"RE-23-0999"};
  books.setDocuments({invoice, credit, cancel, unknown});
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  struct Case {
    const SalesDoc* doc;
    std::vector<std::string> present;
  } cases[] = {
      {&credit,
       {"Gutschriftsnummer GS-24-0001", "Gutschriftsdatum 05.03.2024",
        "Zur Rechnung RE-24-0007 vom 20.02.2024"}},
      {&cancel,
       {"Stornonummer ST-24-0001", "Stornodatum 05.03.2024",
        "Zur Rechnung RE-24-0007 vom 20.02.2024"}},
      {&unknown, {"Gutschriftsnummer GS-24-0002", "Zur Rechnung RE-23-0999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.doc->number);
    std::string t = flatText(pdfText(keepPdf("render_" + *c.doc->number, r.pdf(*c.doc))));
    for (const std::string& p : c.present)
      EXPECT_NE(t.find(p), std::string::npos) << p << "\n" << t;
    EXPECT_EQ(t.find("Rechnungsnummer"), std::string::npos);
  }
  credit.language = "en";
  std::string t = flatText(pdfText(keepPdf("render_credit_note_english", r.pdf(credit))));
  EXPECT_NE(t.find("Credit note no. GS-24-0001"), std::string::npos) << t;
  for (const char* p : {"Relating to invoice", "RE-24-0007 dated", "20.02.2024"})
    EXPECT_NE(t.find(p), std::string::npos) << p;
}

// A final invoice deducts its progress invoices with their net amount and VAT per rate
// (§ 14 Abs. 5 UStG), counting under cumulative billing each euro once.
TEST(DocumentRenderer, FinalInvoiceShowsTheDeductedNetAndVat) {
  Books books = sampleBooks();
  auto withQuantity = [](SalesDoc d, const char* qty) {
    d.lines[1].quantity = Decimal::parse(qty);
    return d;
  };
  SalesDoc first = finalised(withQuantity(sampleDoc(DocType::partialInvoice), "10"), "RE-24-0201");
  SalesDoc second = finalised(withQuantity(sampleDoc(DocType::partialInvoice), "20"), "RE-24-0202");
  second.prepaidGross = "535.50"_d;
  second.precedingNumbers = {"RE-24-0201"};
  SalesDoc final = finalised(withQuantity(sampleDoc(DocType::finalInvoice), "30"), "RE-24-0203");
  final.prepaidGross = "1071.00"_d;
  final.precedingNumbers = {"RE-24-0201", "RE-24-0202"};
  books.setDocuments({first, second, final});
  ASSERT_EQ(books.payableOf(first) + books.payableOf(second), *final.prepaidGross);
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  for (bool classic : {false, true}) {
    books.company.layout = classic ? PdfLayout{}.withClassicPreset() : PdfLayout{};
    const std::string eur = classic ? " EUR" : " €";
    std::string t = flatText(pdfText(keepPdf(
        classic ? "render_final_prepayments_classic" : "render_final_prepayments", r.pdf(final))));
    for (const char* n : {"RE-24-0201", "RE-24-0202"})
      EXPECT_NE(t.find(std::string("abzgl. Abschlagsrechnung ") + n + " vom"), std::string::npos)
          << t;
    EXPECT_EQ(countOf(t, "netto 450,00" + eur + " zzgl. USt 19 % 85,50" + eur), 2) << t;
    EXPECT_EQ(countOf(t, "-535,50" + eur), 2);
    EXPECT_NE(t.find("Zahlbetrag 535,50" + eur), std::string::npos) << t;
  }
  // Figures that do not add up to the deduction fall back to the one gross row.
  final.prepaidGross = "1000.00"_d;
  books.company.layout = PdfLayout{};
  std::string t = flatText(pdfText(keepPdf("render_final_prepayments_unmatched", r.pdf(final))));
  EXPECT_NE(t.find("abzgl. Abschlagsrechnungen (RE-24-0201,"), std::string::npos) << t;
  EXPECT_NE(t.find("-1.000,00 €"), std::string::npos);
  EXPECT_EQ(t.find("netto 450,00"), std::string::npos);
}

TEST(DocumentRenderer, PaymentStatusCopyOnlyWherePaymentsCount) {
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  SalesDoc inv = finalised(sampleDoc(DocType::invoice), "2024-2");
  EXPECT_FALSE(r.canShowPaymentStatus(inv));
  inv.payments.push_back({.date = LocalDateTime(Date{2024, 3, 10}), .amount = Decimal(0)});
  EXPECT_FALSE(r.canShowPaymentStatus(inv));
  inv.payments.push_back({.date = LocalDateTime(Date{2024, 3, 12}), .amount = "100"_d});
  ASSERT_TRUE(r.canShowPaymentStatus(inv));
  PaymentStatus s = r.paymentStatusOf(inv);
  ASSERT_EQ(s.payments.size(), 1u);
  auto copy = keepPdf("render_payment_status", r.pdf(inv, nullptr, true));
  EXPECT_NE(flatText(pdfText(copy)).find("Kopie mit Zahlungsstand vom"), std::string::npos);
  EXPECT_EQ(attachments(copy), "0 embedded files\n");

  SalesDoc written = inv;
  written.payments.push_back({.date = LocalDateTime(Date{2024, 3, 20}),
                              .amount = "10"_d,
                              .method = std::string(kWriteOffMethod)});
  EXPECT_FALSE(r.canShowPaymentStatus(written));
}

TEST(DocumentRenderer, BrokenLogoAndSmallBusiness) {
  Books books = sampleBooks();
  books.company.logoBase64 = "@@@ kein base64";
  books.company.smallBusiness = true;
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  EXPECT_FALSE(r._logo());
  auto rows = r.rowsOf(sampleDoc(DocType::invoice));
  ASSERT_EQ(rows.size(), 2u);  // the empty text line gives no row
  EXPECT_TRUE(rows[0].isText);
  EXPECT_EQ(rows[1].taxLabel, "frei");
  EXPECT_EQ(rows[1].pos, "1");

  // A logo that is Base64 but no image: left out, named in the warnings.
  books.company.logoBase64 = base64Encode(Bytes{'x', 'y', 'z'});
  std::vector<std::string> warnings;
  auto file = keepPdf("render_undecodable_logo",
                      r.pdf(sampleDoc(DocType::invoice), nullptr, false, &warnings));
  korvane::testing::expectSoundPdf(file);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Logo"), std::string::npos);
}

TEST(DocumentRenderer, MailTextsAndAttachments) {
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  SalesDoc draft = sampleDoc(DocType::invoice);
  EXPECT_EQ(r.mailSubject(draft, nullptr), "Rechnung Entwurf");
  auto a = r.mailAttachments(draft, nullptr);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "Rechnung_Entwurf.pdf");

  SalesDoc inv = finalised(sampleDoc(DocType::invoice), "RE-24-0007");
  EXPECT_NE(r.mailBody(inv, nullptr).find("Bitte überweisen Sie den Betrag bis zum 19.03.2024."),
            std::string::npos)
      << r.mailBody(inv, nullptr);
  a = r.mailAttachments(inv, nullptr);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "Rechnung_RE-24-0007.pdf");
  EXPECT_EQ(a[0].mime, "application/pdf");
  EXPECT_EQ(a[1].name, "Rechnung_RE-24-0007_XRechnung.xml");
  EXPECT_NE(std::string(a[1].data.begin(), a[1].data.end()).find("CrossIndustryInvoice"),
            std::string::npos);

  ContactRecord ublContact;
  ublContact.xrechnungSyntax = "ubl";
  ublContact.invoiceEmail = "rechnung@kunde.de";
  ublContact.email = "info@kunde.de";
  EXPECT_EQ(r.xrechnungSyntaxFor(&ublContact), "ubl");
  EXPECT_NE(r.xrechnung(inv, &ublContact).find("<Invoice"), std::string::npos);
  EXPECT_EQ(r.mailTo(inv, &ublContact), "rechnung@kunde.de");
  inv.buyerEmail = "einkauf@kunde.de";
  EXPECT_EQ(r.mailTo(inv, &ublContact), "einkauf@kunde.de");

  // Credit notes and invoices without due date ask for no transfer.
  SalesDoc credit = finalised(sampleDoc(DocType::creditNote), "GS-1");
  EXPECT_EQ(r.mailBody(credit, nullptr).find("überweisen"), std::string::npos);
  SalesDoc undated = finalised(sampleDoc(DocType::invoice), "RE-24-0008");
  undated.dueDate.reset();
  EXPECT_EQ(r.mailBody(undated, nullptr).find("bis zum"), std::string::npos);
  // A paid invoice sent afterwards asks for nothing.
  SalesDoc paid = finalised(sampleDoc(DocType::invoice), "RE-24-0009");
  paid.payments.push_back({.date = paid.date, .amount = books.payableOf(paid)});
  paid.status = DocStatus::paid;
  EXPECT_EQ(r.mailBody(paid, nullptr).find("überweisen"), std::string::npos)
      << r.mailBody(paid, nullptr);
}

TEST(DocumentRenderer, FileNamesKeepOnlySafeCharacters) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Rechnung_RE 24 0007", "Rechnung_RE_24_0007"},
      {"Rechnung_../../etc/passwd", "Rechnung_____etc_passwd"},
      {"Auftragsbestätigung_A\\B:C", "Auftragsbestätigung_A_B_C"},
      {"Rechnung_RE-1.2", "Rechnung_RE-1.2"},
      {"Rechnung_...", "Rechnung__."},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentRenderer::safeFileStem(c.in), c.out) << c.in;
  SalesDoc d = finalised(sampleDoc(DocType::invoice), "RE/24/../7");
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  auto a = DocumentRenderer(books, res).mailAttachments(d, nullptr);
  EXPECT_EQ(a[0].name.find('/'), std::string::npos);
  EXPECT_EQ(a[0].name.find(".."), std::string::npos);
}

TEST(DocumentRenderer, ReminderLettersAddUp) {
  Books books = sampleBooks();
  SalesDoc inv = finalised(sampleDoc(DocType::invoice), "RE-24-0009");
  inv.payments.push_back({.date = LocalDateTime(Date{2024, 3, 20}), .amount = "100"_d});
  SalesDoc credit = finalised(sampleDoc(DocType::creditNote), "GS-2");
  credit.lines = {DocLine{.name = "Gutschrift", .quantity = "1"_d, .price = "50"_d}};
  credit.sourceDocId = inv.id;
  books.setDocuments({inv, credit});
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  ReminderEntry entry{.level = 2,
                      .date = LocalDateTime(Date{2024, 4, 10}),
                      .fee = "5"_d,
                      .dueDate = LocalDateTime(Date{2024, 4, 24})};
  auto file = keepPdf("reminder_level2", r.reminderPdf(inv, entry, "12.34"_d, 30));
  korvane::testing::expectSoundPdf(file);
  std::string t = flatText(pdfText(file));
  const Decimal open = books.openOf(inv);
  for (std::string s :
       {std::string("Mahnung"), std::string("Zahlbar bis 24.04.2024"),
        std::string("Rechnungsbetrag 535,50 €"), std::string("bereits gezahlt -100,00 €"),
        "offener Betrag " + fmtDe(open) + " €", std::string("Mahngebühr 5,00 €"),
        std::string("Verzugszinsen (§ 288 BGB, 30 Tage) 12,34 €"),
        "zu zahlender Betrag " + fmtDe(open + "17.34"_d) + " €"}) {
    EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
  }
  // The credit note's row makes the figures add up.
  ASSERT_FALSE(books.creditedOf(inv).isZero());
  EXPECT_NE(t.find("abzgl. Gutschriften -" + fmtDe(books.creditedOf(inv)) + " €"),
            std::string::npos);
  EXPECT_EQ(("535.50"_d - "100"_d - books.creditedOf(inv)).toString(), open.toString());
  EXPECT_FALSE(open.isZero());
  EXPECT_EQ(korvane::testing::runPdfTool("pdfdetach -list '" + file.string() + "'").output,
            "0 embedded files\n");
  // The letter asks once for the transfer; the giro code asks for the one amount due, fee
  // and interest included, to the firm's account.
  const std::string due = fmtDe(open + "17.34"_d) + " €";
  EXPECT_NE(t.find("zu zahlender Betrag " + due), std::string::npos) << t;
  EXPECT_EQ(t.find("Zahlbar ohne Abzug"), std::string::npos);
  EXPECT_EQ(korvane::testing::countOf(t, "Bitte überweisen"), 1) << t;
  EXPECT_NE(t.find("Sollten Sie inzwischen gezahlt haben"), std::string::npos);
  const std::string code = giroCodeOf(file);
  EXPECT_NE(
      code.find("DE02120300000000202051\nEUR" + (open + "17.34"_d).toFixed(2) + "\n\n\nRE-24-0009"),
      std::string::npos)
      << code;
  books.company.layout = PdfLayout{}.withClassicPreset();
  auto classic = keepPdf("reminder_level2_classic", r.reminderPdf(inv, entry, "12.34"_d, 30));
  EXPECT_NE(giroCodeOf(classic).find("EUR" + (open + "17.34"_d).toFixed(2)), std::string::npos);
  EXPECT_NE(flatText(pdfText(classic)).find("zu zahlender Betrag " + fmtDe(open + "17.34"_d)),
            std::string::npos);
  books.company.layout = PdfLayout{};

  ReminderEntry noDue = entry;
  noDue.dueDate.reset();
  EXPECT_THROW(r.reminderPdf(inv, noDue), ArgumentError);
  EXPECT_THROW(r.collectiveReminderPdf({}, entry, nullptr), ArgumentError);

  SalesDoc second = finalised(sampleDoc(DocType::invoice), "RE-24-0010");
  second.reminders = {entry};
  auto letter =
      keepPdf("reminder_collective",
              r.collectiveReminderPdf(std::vector<SalesDoc>{inv, second, second}, entry, nullptr));
  t = flatText(pdfText(letter));
  EXPECT_NE(t.find("Mahnung (Sammelmahnung)"), std::string::npos) << t;
  EXPECT_NE(t.find("Kundennummer -"), std::string::npos);
  EXPECT_NE(t.find("zuletzt: Mahnung vom 10.04.2024"), std::string::npos);
  EXPECT_NE(t.find("offene Rechnungen"), std::string::npos);
  // Each invoice with number, date, due since, amount and open amount; no "1 Stk".
  EXPECT_NE(t.find("Pos. Rechnung Datum Fällig seit Betrag Offen"), std::string::npos) << t;
  EXPECT_NE(
      t.find("1 Rechnung RE-24-0009 05.03.2024 19.03.2024 535,50 € " + fmtDe(open) +
             " € bereits gezahlt 100,00 €, gutgeschrieben " + fmtDe(books.creditedOf(inv)) + " €"),
      std::string::npos)
      << t;
  EXPECT_EQ(t.find("Stk"), std::string::npos);
  const Decimal all = open + 2 * books.openOf(second) + entry.fee;
  EXPECT_NE(t.find("zu zahlender Betrag " + fmtDe(all) + " €"), std::string::npos) << t;
  EXPECT_EQ(korvane::testing::countOf(t, "Bitte überweisen"), 1) << t;
  EXPECT_NE(
      giroCodeOf(letter).find("EUR" + all.toFixed(2) + "\n\n\nRE-24-0009, RE-24-0010, RE-24-0010"),
      std::string::npos);
}

// The line of the page's text, as pdftotext lays it out, on which `caption` stands; empty
// when it stands on none.
std::string lineWith(const std::string& text, const std::string& caption) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(caption) != std::string::npos) return line;
  return {};
}

// The line after the one on which `caption` stands.
std::string lineAfter(const std::string& text, const std::string& caption) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(caption) != std::string::npos) return std::getline(in, line) ? line : "";
  return {};
}

// A figure of the positions table stays on one line, in both layouts: a line total in the
// millions widens its column instead of breaking as "2.700.468,7" over "5 €", and a unit
// price of many digits keeps its own. So does each total below the table.
TEST(DocumentRenderer, FiguresOfThePositionsStayOnOneLine) {
  Books books = sampleBooks();
  SalesDoc inv = finalised(sampleDoc(DocType::invoice), "RE-24-0012");
  inv.lines = {DocLine{.name = "Fliesen verlegen",
                       .quantity = "1234.5"_d,
                       .unitCode = "MTK",
                       .price = "2500"_d,
                       .discountPercent = "12.5"_d},
               DocLine{.name = "Pauschale Baustelleneinrichtung",
                       .quantity = "1"_d,
                       .unitCode = "LS",
                       .price = "98765432.1"_d}};
  books.setDocuments({inv});
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  for (bool classic : {false, true}) {
    books.company.layout = classic ? PdfLayout{}.withClassicPreset() : PdfLayout{};
    const std::string eur = classic ? " EUR" : " €";
    const std::string t =
        pdfText(keepPdf(classic ? "figures_classic" : "figures_standard", r.pdf(inv)), 1);
    // On the line of its position, whole.
    const auto onItsLine = [&](const std::string& figure) {
      return lineWith(t, "Fliesen verlegen").find(figure) != std::string::npos ||
             lineWith(t, "Pauschale").find(figure) != std::string::npos;
    };
    for (const std::string& figure :
         {"2.700.468,75" + eur, "98.765.432,10" + eur, std::string("1.234,5")})
      EXPECT_TRUE(onItsLine(figure)) << figure << "\n" << t;
    // So do the totals below, the amount due among them.
    EXPECT_NE(
        lineWith(t, classic ? "Gesamtbetrag brutto" : "Gesamtbetrag").find("120.744.422,01" + eur),
        std::string::npos)
        << t;
    // And the list of a collective reminder: the invoice's amount and what is open of it.
    const ReminderEntry entry{.level = 1,
                              .date = LocalDateTime(Date{2024, 4, 10}),
                              .dueDate = LocalDateTime(Date{2024, 4, 24})};
    const std::string letter =
        pdfText(keepPdf(classic ? "figures_reminder_classic" : "figures_reminder_standard",
                        r.collectiveReminderPdf(std::vector<SalesDoc>{inv}, entry, nullptr)),
                1);
    EXPECT_EQ(
        korvane::testing::countOf(lineWith(letter, "Rechnung RE-24-0012"), "120.744.422,01 €"), 2)
        << letter;
  }
}

// In the information column each caption stands beside the first line of its value: the
// delivery address and a reference that wraps start on their caption's line, not above it
// beside the caption before. The classic layout heads the delivery address with its caption.
TEST(DocumentRenderer, EachCaptionStandsBesideTheFirstLineOfItsValue) {
  Books books = sampleBooks();
  SalesDoc inv = finalised(sampleDoc(DocType::invoice), "RE-24-0011");
  inv.buyerContactName = "Bernd Groß";
  inv.buyerReference = "Bestellung 4711 vom 1. März 2024, Bauabschnitt Nord, Haus 3 und 4";
  inv.deliveryName = "Filiale Südstadt";
  inv.deliveryExtra = "Hintereingang";
  inv.deliveryStreet = "Südring 12";
  inv.deliveryPostcode = "20097";
  inv.deliveryCity = "Hamburg";
  books.setDocuments({inv});
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  ReminderEntry entry{.level = 1,
                      .date = LocalDateTime(Date{2024, 4, 10}),
                      .dueDate = LocalDateTime(Date{2024, 4, 24})};
  for (bool classic : {false, true}) {
    books.company.layout = classic ? PdfLayout{}.withClassicPreset() : PdfLayout{};
    const std::string suffix = classic ? "_classic" : "";
    for (const auto& [name, bytes] :
         {std::pair{"captions_invoice" + suffix, r.pdf(inv)},
          std::pair{"captions_reminder" + suffix, r.reminderPdf(inv, entry)}}) {
      const std::string t = pdfText(keepPdf(name, bytes), 1);
      EXPECT_NE(lineWith(t, "Ihre Referenz").find("Bestellung 4711"), std::string::npos)
          << name << "\n"
          << t;
      EXPECT_NE(lineWith(t, "Ihr Ansprechpartner").find(classic ? "Anna Muster" : "Bernd Groß"),
                std::string::npos)
          << name << "\n"
          << t;
      if (classic) {
        EXPECT_EQ(std::string(trimmedView(lineWith(t, "Lieferanschrift"))), "Lieferanschrift")
            << name << "\n"
            << t;
        EXPECT_EQ(std::string(trimmedView(lineAfter(t, "Lieferanschrift"))), "Filiale Südstadt")
            << name << "\n"
            << t;
      } else {
        EXPECT_NE(lineWith(t, "Lieferanschrift").find("Filiale Südstadt"), std::string::npos)
            << name << "\n"
            << t;
        EXPECT_EQ(std::string(trimmedView(lineAfter(t, "Lieferanschrift"))), "Hintereingang")
            << name << "\n"
            << t;
      }
    }
  }
}

// Every kind of finalised invoice the renderer makes: the XML inside its PDF and its
// XRechnung file in both syntaxes pass what a receiver checks.
TEST(DocumentRendererCorpus, EInvoicesOfEveryKindPassTheBusinessRules) {
  KORVANE_REQUIRE_CORPORA(corpora);
  Books books = sampleBooks();
  PdfResources res = PdfResources::load();
  DocumentRenderer r(books, res);
  SalesDoc invoice = finalised(sampleDoc(DocType::invoice), "RE-24-0101");
  SalesDoc partial = finalised(sampleDoc(DocType::partialInvoice), "RE-24-0102");
  SalesDoc final = finalised(sampleDoc(DocType::finalInvoice), "RE-24-0103");
  final.prepaidGross = "200"_d;
  final.precedingNumbers = {"RE-24-0102"};
  SalesDoc credit = finalised(sampleDoc(DocType::creditNote), "GS-24-0001");
  credit.precedingNumbers = {"RE-24-0101"};
  SalesDoc cancel = finalised(sampleDoc(DocType::cancellation), "ST-24-0001");
  cancel.cancelsId = invoice.id;
  cancel.precedingNumbers = {"RE-24-0101"};
  SalesDoc outside = finalised(sampleDoc(DocType::invoice), "RE-24-0104");
  outside.buyerVatId = "DE987654321";
  for (DocLine& l : outside.lines) l.taxKey = TaxKey::notTaxable;

  ContactRecord ubl;
  ubl.xrechnungSyntax = "ubl";
  const auto dir = korvane::testing::testOutDir("xrechnung");
  std::vector<std::filesystem::path> facturX, cii, ublFiles;
  for (const SalesDoc& d : {invoice, partial, final, credit, cancel, outside}) {
    SCOPED_TRACE(*d.number);
    testing::checkedInvoice(books, d);
    const std::string stem = "render-" + DocumentRenderer::safeFileStem(*d.number);
    auto pdf = keepPdf(stem, r.pdf(d));
    facturX.push_back(dir / (stem + "-factur-x.xml"));
    std::filesystem::remove(facturX.back());
    runPdfTool("pdfdetach -save 1 -o '" + facturX.back().string() + "' '" + pdf.string() + "'");
    EXPECT_TRUE(std::filesystem::exists(facturX.back()));
    cii.push_back(dir / (stem + "-cii.xml"));
    korvane::testing::writeBytes(cii.back(), r.xrechnung(d, nullptr));
    ublFiles.push_back(dir / (stem + "-ubl.xml"));
    korvane::testing::writeBytes(ublFiles.back(), r.xrechnung(d, &ubl));
  }
  using korvane::testing::fatalRuleFindings;
  using korvane::testing::RuleSet;
  EXPECT_EQ(fatalRuleFindings(facturX, RuleSet::facturX), "");
  EXPECT_EQ(fatalRuleFindings(cii, RuleSet::xrechnungCii), "");
  EXPECT_EQ(fatalRuleFindings(ublFiles, RuleSet::xrechnungUbl), "");
}

}  // namespace
}  // namespace korvane
