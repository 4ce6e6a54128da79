// The main road of a new firm, tried as a new user would on a fresh data
// folder by the screens alone: the set-up without encryption, the firm's
// data, bank account, payment days, invoice numbers and consultant entered
// on the settings page and saved, then a quote to a new contact, its invoice
// with the number the settings gave, the PDF and the XRechnung.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/tests/support/business_rules.h"
#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"
#include "ui/settings/settings.h"
#include "ui/shell/shell.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// What the road leaves behind.
struct RoadFiles {
  std::string number;
  fs::path pdf;
  fs::path xml;
};

class SettingsRoad : public testing::MainRoad {
 protected:
  // Scrolls the settings page so that the card stands at its top.
  void scrollTo(QObject* page, const char* name) {
    auto* flick = qobject_cast<QQuickItem*>(in(page, "pageFlick"));
    auto* item = qobject_cast<QQuickItem*>(in(page, name));
    ASSERT_TRUE(flick && item);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    flick->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y());
    settle();
  }
  // The notice bar's text once it shows one.
  QString noticeText() {
    QObject* text = find("noticeText");
    return text ? text->property("text").toString() : QString();
  }

  // The road itself; its files go to `out`.
  void road(const fs::path& out, RoadFiles& files);
};

void SettingsRoad::road(const fs::path& out, RoadFiles& files) {
  fs::create_directories(out);
  // A logo as a user would have it: 400 × 200 pixels.
  const fs::path logo = dir / "logo-muster-bau.png";
  {
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setBrush(QColor(0x0e, 0x7c, 0x7b));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(10, 40, 120, 120), 20, 20);
    p.setPen(QColor(0x1f, 0x2a, 0x30));
    QFont font = p.font();
    font.setPixelSize(44);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(150, 40, 240, 120), Qt::AlignVCenter, "Muster Bau");
    p.end();
    ASSERT_TRUE(image.save(QString::fromStdString(logo.string()), "PNG"));
  }

  // Set-up: "Ohne Verschlüsselung".
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  shot("einrichtung");
  click(find("plain"));
  QObject* check = find("plainCheck");
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(opened(find("plainDialog")));
  check->setProperty("checked", true);
  shot("ohne-verschluesselung");
  click(find("plainConfirm"));
  ASSERT_TRUE(waitFor([&] { return screen() == "main" && shell() != nullptr; }));
  Store& store = *startup()->storeContext()->store();
  EXPECT_FALSE(store.company().isComplete());
  shot("uebersicht");

  // "Einstellungen": nothing to save yet.
  click(find("dock:Einstellungen"));
  QObject* page = nullptr;
  ASSERT_TRUE(waitFor([&] {
    page = shell()->property("destinationPage").value<QObject*>();
    return page && page->property("title").toString() == "Einstellungen";
  }));
  QObject* save = in(page, "settingsSave");
  EXPECT_FALSE(save->property("enabled").toBool());
  shot("einstellungen");

  // Firma.
  scrollTo(page, "firmCard");
  for (auto [key, text] : {std::pair{"name", "Muster Bau GmbH"},
                           {"contactName", "Erika Muster"},
                           {"street", "Werkstraße 4"},
                           {"postcode", "50667"},
                           {"city", "Köln"},
                           {"phone", "0221 123456"},
                           {"email", "info@musterbau.de"},
                           {"vatId", "de 123 456 789"}})
    type(in(page, QString("firm:") + key), text);
  EXPECT_TRUE(save->property("enabled").toBool());
  click(in(page, "logoButton"));
  choose(in(page, "logoDialog"), logo);
  ASSERT_TRUE(waitFor([&] { return in(page, "logoImage")->property("visible").toBool(); }));
  EXPECT_EQ(in(page, "logoButton")->property("text").toString(), "Logo ersetzen");
  shot("firma");

  // "Konto": IBAN and BIC as the bank's letter shows them.
  scrollTo(page, "bankCard");
  click(in(page, "bankAdd"));
  QObject* account = in(page, "bankRow:0");
  type(in(account, "bankIban"), "de02 1203 0000 0000 2020 51");
  type(in(account, "bankBic"), "byladem1001");
  EXPECT_EQ(in(account, "bankIban")->property("error").toString(), "");
  shot("konto");

  // "Zahlungsziel (Tage)" 21.
  scrollTo(page, "documentsCard");
  type(in(page, "doc:defaultPaymentDays"), "21");
  shot("belege-und-fristen");

  // Invoice numbers: "RE-%YYYY-%NUMBER4" from 17.
  scrollTo(page, "numberRangesCard");
  QObject* invoices = in(page, "range:invoice");
  type(in(invoices, "rangeFormat"), "RE-%YYYY-%NUMBER4");
  type(in(invoices, "rangeNext"), "17");
  settle();
  const std::string year = std::to_string(Date::today().year);
  const QString preview = in(invoices, "rangePreview")->property("text").toString();
  EXPECT_EQ(preview.toStdString(), "Vorschau: RE-" + year + "-0017");
  std::ofstream(out / "number-preview.txt") << preview.toStdString() << "\n";
  shot("nummernkreise");

  // The tax consultant.
  scrollTo(page, "consultantCard");
  type(in(page, "consultant:datevConsultant"), "1234567");
  type(in(page, "consultant:datevClient"), "54321");
  shot("steuerberater");

  // "Speichern".
  click(save);
  ASSERT_TRUE(waitFor([&] { return noticeText() == "Einstellungen gespeichert"; }));
  EXPECT_FALSE(save->property("enabled").toBool());
  const CompanySettings& firm = store.company();
  EXPECT_TRUE(firm.isComplete());
  EXPECT_EQ(firm.vatId, "DE123456789");
  ASSERT_EQ(firm.bankAccounts.size(), 1u);
  EXPECT_EQ(firm.bankAccounts[0].iban, "DE02120300000000202051");
  EXPECT_EQ(firm.bankAccounts[0].bic, "BYLADEM1001");
  EXPECT_EQ(firm.bankAccounts[0].accountName, "Muster Bau GmbH");
  EXPECT_EQ(firm.defaultPaymentDays, 21);
  EXPECT_EQ(firm.datevConsultant, "1234567");
  EXPECT_EQ(firm.datevClient, "54321");
  EXPECT_TRUE(firm.logoBase64);
  shot("gespeichert");

  // "Angebote": a new quote to a new contact, two positions.
  auto* nav = shell()->property("model").value<ui::ShellModel*>();
  nav->navigate(1);
  settle(300);
  QObject* quotes = shell()->property("destinationPage").value<QObject*>();
  ASSERT_NE(quotes, nullptr);
  click(in(quotes, "newDocument"));
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  newRecipient({{"contactName", "Bauherr Meier"},
                {"contactStreet", "Gartenweg 3"},
                {"contactPostcode", "50733"},
                {"contactCity", "Köln"}},
               "neuer-kontakt");
  EXPECT_EQ(editor()->doc().buyerName, "Bauherr Meier");
  position(0, "Fliesen Bad verlegen", "12,5", "48,90");
  click(in(top(), "addItem"));
  position(1, "Silikonfugen", "30", "4,50");
  ASSERT_EQ(editor()->doc().lines.size(), 2u);
  shot("angebot");
  click(in(top(), "docFinalize"));
  confirmTop();
  ASSERT_TRUE(editor()->doc().isFinal());
  shot("angebot-abgeschlossen");

  // "Rechnung erstellen" → "Abschließen": the number the settings gave.
  menuAction("to:invoice");
  ASSERT_TRUE(waitFor([&] { return editor() && editor()->doc().type == DocType::invoice; }));
  click(in(top(), "docFinalize"));
  confirmTop();
  const SalesDoc invoice = editor()->doc();
  ASSERT_TRUE(invoice.isFinal());
  ASSERT_TRUE(invoice.number);
  EXPECT_EQ(*invoice.number, "RE-" + year + "-0017");
  // The payment days of the settings set the due date.
  ASSERT_TRUE(invoice.dueDate);
  EXPECT_EQ(invoice.dueDate->date(), invoice.date.date().addDays(21));
  files.number = *invoice.number;
  shot("rechnung-abgeschlossen");

  // "PDF-Vorschau", saved; it carries the e-invoice inside.
  QQuickItem* invoicePage = top();
  click(in(invoicePage, "docPdf"));
  ASSERT_TRUE(waitFor([&] { return top() != invoicePage && !top()->property("pdf").isNull(); }));
  shot("rechnung-pdf");
  files.pdf = out / ("Rechnung_" + *invoice.number + ".pdf");
  click(in(top(), "pdfSave"));
  saveAs(top()->property("saveDialog").value<QObject*>(), files.pdf);
  QMetaObject::invokeMethod(shell(), "pop");
  ASSERT_TRUE(waitFor([&] { return top() == invoicePage; }));

  // "XRechnung speichern".
  menuAction("xml");
  files.xml = out / ("XRechnung_" + *invoice.number + ".xml");
  saveAs(in(invoicePage, "docSaveDialog"), files.xml);
  shot("xrechnung-gespeichert");

  // A copy of the firm database beside them.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

class SettingsMainRoad : public SettingsRoad {};

TEST_F(SettingsMainRoad, NewFirmFromSetupToFirstInvoice) {
  shots = "settings";
  const fs::path out = testing::testOutDir("ui-settings");
  RoadFiles files;
  ASSERT_NO_FATAL_FAILURE(road(out, files));

  // What a reader of the PDF finds: the number, the buyer, the firm, the
  // embedded e-invoice.
  const std::string pdf = testing::shellQuote(files.pdf.string());
  const std::string text = testing::runTool("pdftotext " + pdf + " -").output;
  for (const std::string& expected :
       {files.number, std::string("Bauherr Meier"), std::string("Muster Bau GmbH"),
        std::string("DE123456789"), std::string("DE02 1203 0000 0000 2020 51")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_NE(testing::runTool("pdfdetach -list " + pdf).output.find("factur-x.xml"),
            std::string::npos);
  EXPECT_EQ(testing::runTool("qpdf --check " + pdf).exitCode, 0);
  // The XRechnung is well-formed and names the invoice and the seller's VAT id.
  const std::string xml = testing::shellQuote(files.xml.string());
  EXPECT_EQ(testing::runTool("xmllint --noout " + xml).exitCode, 0);
  std::ifstream in(files.xml);
  const std::string body((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(body.find(files.number), std::string::npos);
  EXPECT_NE(body.find("DE123456789"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "korvane.db"));
  EXPECT_TRUE(fs::exists(out / "number-preview.txt"));
}

// The same road; the receiver's business rules run over its e-invoice and
// over the one inside its PDF.
class SettingsMainRoadCorpus : public SettingsRoad {};

TEST_F(SettingsMainRoadCorpus, TheFirstInvoicePassesTheReceiversRules) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path out = testing::testOutDir("ui-settings-corpus");
  RoadFiles files;
  ASSERT_NO_FATAL_FAILURE(road(out, files));
  const fs::path inner = out / "factur-x.xml";
  fs::remove(inner);
  testing::runTool("pdfdetach -savefile factur-x.xml -o " + testing::shellQuote(inner.string()) +
                   " " + testing::shellQuote(files.pdf.string()));
  ASSERT_TRUE(fs::exists(inner));
  EXPECT_EQ(testing::fatalRuleFindings({files.xml}, testing::RuleSet::xrechnungCii), "");
  EXPECT_EQ(testing::fatalRuleFindings({inner}, testing::RuleSet::facturX), "");
}

}  // namespace
}  // namespace korvane
