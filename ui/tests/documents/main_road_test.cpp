// The main road of the document screens, tried as a new user would on a
// fresh data folder whose firm settings are complete: from the quotes page
// through a new contact, a quote, an order confirmation and an invoice to
// its PDF, its XRechnung, its payment and the exported invoice list.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class DocumentsMainRoad : public testing::MainRoad {
 protected:
  void SetUp() override {
    MainRoad::SetUp();
    shots = "documents";
  }
  fs::path out = testing::testOutDir("ui-documents");
};

TEST_F(DocumentsMainRoad, NewUserFromContactToPaidInvoice) {
  setupAppDatabase(std::nullopt, keys);
  {
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->saveCompany();
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* nav = shell->property("model").value<ui::ShellModel*>();
  Store& store = *startup()->storeContext()->store();

  // "Angebote" → a new quote.
  nav->navigate(1);
  settle(300);
  QObject* quotes = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(quotes, nullptr);
  EXPECT_EQ(in(quotes, "pageTitle")->property("text").toString(), "Angebote");
  shot("angebote");
  click(in(quotes, "newDocument"));
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  EXPECT_EQ(editor()->title(), "Angebot Entwurf");
  EXPECT_TRUE(editor()->dirty());
  shot("neues-angebot");

  // "Neu" makes the contact that becomes the recipient.
  newRecipient({{"contactName", "Bauherr Meier"},
                {"contactStreet", "Gartenweg 3"},
                {"contactPostcode", "50733"},
                {"contactCity", "Köln"},
                {"contactEmail", "meier@example.de"}},
               "neuer-kontakt");
  ASSERT_EQ(store.contacts.size(), 1u);
  EXPECT_EQ(editor()->doc().buyerName, "Bauherr Meier");
  EXPECT_EQ(editor()->doc().contactId, store.contacts[0].id);

  // Three positions.
  position(0, "Fliesen Bad verlegen", "12,5", "48,90");
  click(in(top(), "addItem"));
  position(1, "Silikonfugen", "30", "4,50");
  click(in(top(), "addItem"));
  position(2, "Baustelleneinrichtung", "1", "150");
  ASSERT_EQ(editor()->doc().lines.size(), 3u);
  shot("angebot-positionen");

  // "Abschließen": the quote gets its number.
  click(in(top(), "docFinalize"));
  confirmTop();
  ASSERT_TRUE(editor()->doc().isFinal());
  EXPECT_TRUE(editor()->title().startsWith("Angebot AN-"));
  shot("angebot-abgeschlossen");

  // "Auftragsbestätigung erstellen" → "Abschließen".
  const std::string quoteId = editor()->doc().id;
  menuAction("to:orderConfirmation");
  ASSERT_TRUE(
      waitFor([&] { return editor() && editor()->doc().type == DocType::orderConfirmation; }));
  EXPECT_EQ(editor()->doc().sourceDocId, quoteId);
  shot("auftragsbestaetigung");
  click(in(top(), "docFinalize"));
  confirmTop();
  ASSERT_TRUE(editor()->doc().isFinal());
  shot("auftragsbestaetigung-abgeschlossen");

  // "Rechnung erstellen" → "Abschließen": the number is drawn.
  menuAction("to:invoice");
  ASSERT_TRUE(waitFor([&] { return editor() && editor()->doc().type == DocType::invoice; }));
  shot("rechnung-entwurf");
  click(in(top(), "docFinalize"));
  confirmTop();
  const SalesDoc invoice = editor()->doc();
  ASSERT_TRUE(invoice.isFinal());
  ASSERT_TRUE(invoice.number);
  EXPECT_TRUE(invoice.number->starts_with("RE-"));
  const Decimal gross = store.books().grossOf(invoice);
  EXPECT_EQ(gross, Decimal::parse("1066.54"));  // 611,25 + 135,00 + 150,00 net and 19 %
  shot("rechnung-abgeschlossen");

  // "PDF-Vorschau", saved.
  QQuickItem* invoicePage = top();
  click(in(invoicePage, "docPdf"));
  ASSERT_TRUE(waitFor([&] { return top() != invoicePage && !top()->property("pdf").isNull(); }));
  shot("rechnung-pdf");
  const fs::path pdfFile = out / ("Rechnung_" + *invoice.number + ".pdf");
  click(in(top(), "pdfSave"));
  saveAs(top()->property("saveDialog").value<QObject*>(), pdfFile);
  const std::string pdfText =
      testing::runTool("pdftotext " + testing::shellQuote(pdfFile.string()) + " -").output;
  EXPECT_NE(pdfText.find(*invoice.number), std::string::npos);
  EXPECT_NE(pdfText.find("Bauherr Meier"), std::string::npos);
  QMetaObject::invokeMethod(shell, "pop");  // Escape and the back arrow do the same
  ASSERT_TRUE(waitFor([&] { return top() == invoicePage; }));

  // "XRechnung speichern".
  menuAction("xml");
  const fs::path xmlFile = out / ("XRechnung_" + *invoice.number + ".xml");
  saveAs(in(invoicePage, "docSaveDialog"), xmlFile);
  std::ifstream xml(xmlFile);
  const std::string xmlText((std::istreambuf_iterator<char>(xml)), {});
  EXPECT_NE(xmlText.find(*invoice.number), std::string::npos);
  EXPECT_EQ(testing::runTool("xmllint --noout " + testing::shellQuote(xmlFile.string())).exitCode,
            0);

  // "Zahlung" with the open amount: paid, nothing open.
  click(in(invoicePage, "docPayment"));
  QObject* payment = in(invoicePage, "docPaymentDialog");
  ASSERT_TRUE(opened(payment));
  EXPECT_EQ(Decimal::parse(payment->property("amount").toString().toStdString()), gross);
  shot("zahlung");
  click(in(payment, "paymentEnter"));
  ASSERT_TRUE(waitFor([&] { return editor()->status() == "paid"; }));
  EXPECT_EQ(store.books().openOf(*store.doc(invoice.id)), Decimal());
  QVariantMap open;
  for (const QVariant& row : editor()->summary()["rows"].toList())
    if (row.toMap()["label"] == "offen") open = row.toMap();
  ASSERT_FALSE(open.isEmpty());
  EXPECT_EQ(Decimal::parse(open["amount"].toString().toStdString()), Decimal());
  shot("rechnung-bezahlt");

  // Back to "Rechnungen": the invoice is listed and the list exported.
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] {
    return shell->property("navigator").value<QObject*>()->property("depth").toInt() == 1;
  }));
  nav->navigate(3);
  settle(300);
  QObject* invoices = shell->property("destinationPage").value<QObject*>();
  auto* list = invoices->property("list").value<ui::DocListModel*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->data(list->index(0), ui::DocListModel::DocIdRole).toString().toStdString(),
            invoice.id);
  EXPECT_EQ(list->data(list->index(0), ui::DocListModel::StatusRole).toString(), "paid");
  shot("rechnungen");
  QObject* exportMenuItem = in(invoices, "exportCsv");
  QMetaObject::invokeMethod(exportMenuItem, "triggered");
  const fs::path csvFile = out / "Rechnungen.csv";
  saveAs(in(invoices, "listSaveDialog"), csvFile);
  // Read back by Python's csv module, as a spreadsheet would read it.
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
      "print(len(rows), rows[0][3], rows[1][1], rows[1][8], rows[1][11])";
  const std::string parsed =
      testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                       testing::shellQuote(script) + " " + testing::shellQuote(csvFile.string()))
          .output;
  EXPECT_EQ(parsed, "2 Fällig " + *invoice.number + " 1066,54 Bezahlt\n");

  // A copy of the plain firm database beside them.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
