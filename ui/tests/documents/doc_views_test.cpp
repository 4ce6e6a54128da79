// Every page and dialog of the document screens loads offscreen over a real
// repository without a QML warning, and is grabbed to PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <QDate>

#include "ui/documents/documents.h"
#include "ui/documents/templates.h"
#include "ui/settings/attachments_ui.h"
#include "ui/tests/documents/doc_view_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

using testing::settle;

// Tests call load() first: it sets window_, which find() dereferences, and the fixture's TearDown
// then fails the test on any QML warning collected along the way.
class DocViews : public testing::DocViewScreens {
 protected:
  // Pictures of this suite go to the folder documents; a name used twice would mean the same
  // target path.
  void grab(const std::string& picture) { grabInto("documents", picture); }
  // findChild matches the objectName and walks QObject parentage, not the visual item tree. It
  // returns null when nothing matches, so callers assert the result.
  QObject* find(const char* name) { return window_->findChild<QObject*>(name); }
  // Opens the editor's question, grabs it and closes it without an answer.
  void showQuestion(QObject* page, const char* dialog, const std::string& picture) {
    // The page hands out its dialogs as properties of one object, so `dialog` is a property name
    // such as "contactPicker" and not an objectName.
    QObject* questions = page->property("questions").value<QObject*>();
    ASSERT_NE(questions, nullptr);
    QObject* d = questions->property(dialog).value<QObject*>();
    ASSERT_NE(d, nullptr) << dialog;
    // A popup counts as opened once its enter transition has ended, while visible turns true at
    // the start. Accepting either keeps the check independent of how far the animation has got.
    EXPECT_TRUE(d->property("opened").toBool() || d->property("visible").toBool()) << dialog;
    grab(picture);
    // Closing keeps visible true during the exit transition. The wait below ends as soon as the
    // dialog is hidden and gives up after 50 rounds, so a dialog that stays up cannot hang the
    // test.
    QMetaObject::invokeMethod(d, "close");
    // The dialog answers once its exit transition has ended.
    for (int i = 0; i < 50 && d->property("visible").toBool(); ++i) settle(50);
    // One more round of events after hiding, so that the dialog's answer is handled before the
    // caller asks the next question.
    settle(100);
  }
  // Yields null when the property is missing or holds another type.
  DocPageModel* editorOf(QObject* page) { return page->property("editor").value<DocPageModel*>(); }
};

// Walks one draft through both layouts: at a width of 1000 the editor reports narrow, at 1400
// wide. The steps build on each other, as the recipient chosen in the narrow layout is still set
// in the later pictures.
TEST_F(DocViews, DraftEditorNarrowAndWide) {
  ContactRecord c = customer();
  // A second address and a primary person give the stored contact more than the bare minimum to
  // show in the picker.
  c.addresses.push_back({.kind = AddressKind::delivery, .street = "Baustelle 7", .city = "Bonn"});
  c.persons.push_back({.firstName = "Anna", .lastName = "Meier", .isPrimary = true});
  store().saveContact(c);
  SalesDoc d = draft();
  // Two item lines share position number 1 and a text line without quantity or price follows, so
  // the editor has to draw these cases too.
  d.lines[0].oz = "1";
  d.lines.push_back(DocLine{.oz = "1", .name = "Silikon", .quantity = 3, .price = 4});
  d.lines.push_back(DocLine{.kind = LineKind::text, .name = "Bad oben"});
  // The page receives nothing but the id, so the contact and the draft must be stored before it is
  // loaded.
  store().saveDoc(d);
  QObject* page = load(QString("DocPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                               "docId: \"%1\" }")
                           .arg(QString::fromStdString(d.id)),
                       1000);
  ASSERT_NE(page, nullptr);
  DocPageModel* editor = editorOf(page);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->wide());
  EXPECT_EQ(editor->title(), "Rechnung Entwurf");
  editor->pickContact();
  settle();
  showQuestion(page, "contactPicker", "editor-contact-picker.png");
  // Asked a second time because showQuestion closed the first picker without a choice.
  editor->pickContact();
  // The answer has to carry the id of the question pending now, so it is read after the second
  // pickContact. The map names the contact to take over.
  editor->answer(editor->question().id, true, {{"id", QString::fromStdString(c.id)}});
  grab("editor-draft-narrow.png");
  auto* body = page->property("body").value<QObject*>();
  ASSERT_NE(body, nullptr);
  // Moves the scrolling body directly, without a flick animation, to bring the lines into the
  // picture.
  body->setProperty("contentY", 900);
  grab("editor-draft-narrow-lines.png");
  window_->resize(1400, 800);
  // The new window width reaches the page through events, so wide() is read after they have run.
  settle();
  EXPECT_TRUE(editor->wide());
  grab("editor-draft-wide.png");
  editor->pickArticle();
  settle();
  showQuestion(page, "articlePicker", "editor-article-picker.png");
  editor->newContact();
  settle();
  showQuestion(page, "contactDialog", "editor-new-contact.png");
  // Leaves an unsaved edit in the draft before the close request; the page must then ask with the
  // leave dialog.
  editor->setText("subject", "geändert");
  editor->requestClose();
  settle();
  showQuestion(page, "leave", "editor-leave.png");
}

TEST_F(DocViews, ProblemsOfADraft) {
  // An offer with nothing but its type has neither buyer nor lines, so finalize() has to open the
  // problems dialog.
  SalesDoc d{.type = DocType::offer};
  store().saveDoc(d);
  QObject* page = load(QString("DocPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                               "docId: \"%1\" }")
                           .arg(QString::fromStdString(d.id)));
  ASSERT_NE(page, nullptr);
  editorOf(page)->finalize();
  settle();
  showQuestion(page, "problems", "editor-problems.png");
}

TEST_F(DocViews, FinalInvoiceWithPaymentsRemindersAndItsDialogs) {
  SalesDoc d = finalised();
  // The payment is booked before nextReminder works out the reminder, so the page shows a document
  // that has both.
  store().addPayment(d, Payment{.date = LocalDateTime::now(), .amount = 95, .note = "Anzahlung"});
  store().addReminder(d, store().books().nextReminder(d));
  QObject* page = load(QString("DocPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                               "docId: \"%1\" }")
                           .arg(QString::fromStdString(d.id)),
                       1400, 800);
  ASSERT_NE(page, nullptr);
  DocPageModel* editor = editorOf(page);
  // A finalised document opens read-only; payments, write-offs and reminders still go through the
  // dialogs below.
  EXPECT_FALSE(editor->editable());
  grab("editor-final-wide.png");
  page->property("body").value<QObject*>()->setProperty("contentY", 2000);
  grab("editor-final-payments.png");
  // Each dialog from here on is closed unanswered, so none of them books anything and the next one
  // starts from the same document.
  editor->payment();
  settle();
  showQuestion(page, "payment", "editor-payment.png");
  editor->writeOff();
  settle();
  showQuestion(page, "writeOff", "editor-writeoff.png");
  editor->reminder();
  settle();
  showQuestion(page, "reminder", "editor-reminder.png");
  editor->history();
  settle();
  showQuestion(page, "history", "editor-history.png");
  // The question about cancelling is found under the name "confirm". It stays unanswered too, so
  // the menu below belongs to a document that is still in force.
  editor->cancel();
  settle();
  showQuestion(page, "confirm", "editor-cancel.png");
  QObject* menu = find("docFinalMenu");
  ASSERT_NE(menu, nullptr);
  QMetaObject::invokeMethod(menu, "open");
  grab("editor-final-menu.png");
}

TEST_F(DocViews, CancelledDocumentAndAQueuedDraft) {
  SalesDoc d = finalised();
  store().cancelDoc(d);
  QObject* page = load(QString("DocPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                               "docId: \"%1\" }")
                           .arg(QString::fromStdString(d.id)));
  ASSERT_NE(page, nullptr);
  grab("editor-cancelled.png");
  SalesDoc q = draft();
  // Queued instead of finalised: the document remains a draft that waits for its turn.
  store().queueFinalize(q.id, true);
  QObject* queued =
      load(QString("DocPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                   "docId: \"%1\" }")
               .arg(QString::fromStdString(q.id)));
  ASSERT_NE(queued, nullptr);
  // The notice about the queue must be the first row of the editor, ahead of the document's own
  // fields.
  EXPECT_EQ(editorOf(queued)->rows()->keys().front(), "queued");
  grab("editor-queued.png");
}

TEST_F(DocViews, ListPagesOfTheThreeGroups) {
  // Four documents of different types are spread so that destinations 1, 2 and 3 each list at
  // least one; the count check in the loop relies on it.
  finalised();
  draft(DocType::creditNote);
  finalised(DocType::offer);
  draft(DocType::orderConfirmation);
  for (int destination : {1, 2, 3}) {
    QObject* page = load(QString("DocListPage { id: piece; anchors.fill: parent; storeContext: "
                                 "win.ctx; destination: %1; moreFilters: true }")
                             .arg(destination));
    ASSERT_NE(page, nullptr);
    auto* list = page->property("list").value<DocListModel*>();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->count(), 0);
    grab("list-" + std::to_string(destination) + ".png");
  }
  QObject* empty = load(
      "DocListPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
      "destination: 1 }");
  auto* list = empty->property("list").value<DocListModel*>();
  // The filter works at once, as the count is read without settling in between. The group itself
  // has documents, so zero rows come from the search text alone.
  list->setSearchText("nichts dergleichen");
  EXPECT_EQ(list->count(), 0);
  grab("list-empty.png");
}

TEST_F(DocViews, TemplatesSectionAndItsDialogs) {
  // A reference into the store's own settings: the entries are added in place and saveCompany()
  // writes them before the section is loaded.
  CompanySettings& firm = store().company();
  TextTemplate t;
  t.name = "Kopf Rechnung";
  t.text = "Sehr geehrte Damen und Herren,\nanbei {Belegart} {Belegnummer}.";
  t.types = {DocType::invoice};
  t.isDefault = true;
  firm.textTemplates.push_back(t);
  PaymentTerm term;
  // Payable within 30 days, with 2 percent off when paid within 10.
  term.days = 30;
  term.skontoPercent = Decimal::parse("2");
  term.skontoDays = 10;
  firm.paymentTerms.push_back(term);
  store().saveCompany();
  // The id `piece` sits on the section inside the ScrollView, so load() returns the section, whose
  // properties are read below.
  QObject* section = load(
      "ScrollView { anchors.fill: parent; TemplatesSection { id: piece; "
      "width: 700; settingsModel: SettingsModel { storeContext: win.ctx } } }");
  ASSERT_NE(section, nullptr);
  grab("templates.png");
  auto* templates = section->property("templates").value<TemplatesModel*>();
  ASSERT_NE(templates, nullptr);
  // The entry is handed to the model before its dialog opens, so that the fields show it; the
  // payment term below follows the same order.
  templates->editTemplate(0);
  QObject* templateDialog = section->property("templateDialog").value<QObject*>();
  QMetaObject::invokeMethod(templateDialog, "open");
  grab("template-dialog.png");
  QMetaObject::invokeMethod(templateDialog, "close");
  templates->editTerm(0);
  QObject* termDialog = section->property("termDialog").value<QObject*>();
  QMetaObject::invokeMethod(termDialog, "open");
  grab("payment-term-dialog.png");
  QMetaObject::invokeMethod(termDialog, "close");
}

// "Erfassen" with an empty amount records nothing and says so at the field;
// the dialog stays open until an amount is typed.
TEST_F(DocViews, PaymentWithoutAmountIsRefusedAtTheField) {
  // The dialog is loaded without a page around it, so it takes the window's overlay as its parent.
  QObject* dialog = load("PaymentDialog { id: piece; parent: Overlay.overlay }");
  ASSERT_NE(dialog, nullptr);
  const QVariantMap content{{"title", "Zahlung erfassen"},
                            {"amount", ""},
                            {"date", QDate::currentDate()},
                            {"methods", QStringList{"Überweisung", "Bar"}}};
  // A QML function with untyped parameters is called with QVariant arguments, so both the number
  // and the map are wrapped as such.
  QMetaObject::invokeMethod(dialog, "begin", Q_ARG(QVariant, 1), Q_ARG(QVariant, content));
  settle();
  ASSERT_TRUE(dialog->property("opened").toBool());
  QObject* enter = testing::findItem(dialog, "paymentEnter");
  ASSERT_NE(enter, nullptr);
  // Invoking the signal runs the button's handler without a simulated mouse event.
  QMetaObject::invokeMethod(enter, "clicked");
  settle();
  EXPECT_TRUE(dialog->property("opened").toBool());
  QObject* error = testing::findItem(dialog, "decimalError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->property("text").toString(), "Bitte einen Betrag eingeben.");
  EXPECT_TRUE(error->property("visible").toBool());
  grab("payment-without-amount.png");
  // Zero is a readable amount, so it passes the check for an empty field and is refused with a
  // message of its own.
  dialog->setProperty("amount", "0");
  QMetaObject::invokeMethod(enter, "clicked");
  settle();
  EXPECT_TRUE(dialog->property("opened").toBool());
  EXPECT_EQ(error->property("text").toString(), "Eine Zahlung von 0,00 € wird nicht erfasst.");
  // The property takes a decimal point, although the messages write amounts with a comma.
  dialog->setProperty("amount", "120.50");
  QMetaObject::invokeMethod(enter, "clicked");
  settle();
  EXPECT_FALSE(dialog->property("opened").toBool());
  // A closed dialog alone could also mean it was dismissed; confirmed tells the two apart.
  EXPECT_TRUE(dialog->property("confirmed").toBool());
}

TEST_F(DocViews, AttachmentsOfADraftAndOfAFinalDocument) {
  SalesDoc d = draft();
  // The contents are filler and no real PDF or PNG, so the section has to list the files without
  // reading them as such.
  store().addAttachment("doc", d.id, "Aufmass.pdf", std::string(1500, 'x'));
  store().addAttachment("doc", d.id, "Foto.png", std::string(10, 'x'));
  // arg() replaces the lowest numbered marker, so this call fills %1 with the id and leaves %2 for
  // body.arg("false") and body.arg("true") below.
  const QString body = QString(
                           "AttachmentsSection { id: piece; x: 16; y: 16; width: 640; "
                           "storeContext: win.ctx; ownerId: \"%1\"; sectionTitle: \"Anhänge\"; "
                           "locked: %2 }")
                           .arg(QString::fromStdString(d.id));
  QObject* open = load(body.arg("false"));
  ASSERT_NE(open, nullptr);
  // The section appends the number of attachments to the title it was given.
  EXPECT_EQ(open->property("title").toString(), "Anhänge (2)");
  grab("attachments.png");
  QObject* locked = load(body.arg("true"));
  ASSERT_NE(locked, nullptr);
  grab("attachments-locked.png");
}

}  // namespace
}  // namespace korvane::ui
