// The contacts and articles pages, the article editor, the invoice review
// and the position billing table load offscreen over a real repository
// without a QML warning, and are grabbed to PNG.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "ui/contacts/articles.h"
#include "ui/contacts/contacts.h"
#include "ui/documents/review.h"
#include "ui/tests/documents/doc_view_fixture.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

using testing::settle;

// Adds a default window size, a short name for taking pictures and helpers for dialogs and sample
// contacts to the shared view fixture.
class ContactViews : public testing::DocViewScreens {
 protected:
  QObject* load(const QString& body, int width = 1000, int height = 700) {
    return DocViewScreens::load(body, width, height);
  }
  void grab(const std::string& folder, const std::string& picture) { grabInto(folder, picture); }
  // A dialog may still be visible for a while after close(). The loop waits for it in at most 50
  // rounds of settle(50), stops as soon as it is hidden, and goes on without failing if it never
  // is.
  void closeDialog(QObject* dialog) {
    QMetaObject::invokeMethod(dialog, "close");
    for (int i = 0; i < 50 && dialog->property("visible").toBool(); ++i) settle(50);
  }
  // Stores one contact of each sort: a company with a tag, a Leitweg-ID and a finalised invoice, a
  // supplier with a tag, and a person. This gives the filters and the open amount something to
  // show.
  void firmWithContacts() {
    ContactRecord& c = customer("Bauhaus Meier GmbH");
    c.tags = {"Stammkunde"};
    c.leitwegId = "04011000-1234512345-06";
    store().saveContact(c);
    SalesDoc d = draft();
    d.contactId = c.id;
    store().saveDoc(d);
    store().finalizeDoc(d);
    ContactRecord s;
    s.name = "Baustoffe Nord";
    s.role = ContactRole::supplier;
    s.city = "Hamburg";
    s.postcode = "20457";
    s.tags = {"Baustoffe"};
    store().saveContact(s);
    ContactRecord p;
    p.name = "Anna Berg";
    p.isCompany = false;
    store().saveContact(p);
  }
};

TEST_F(ContactViews, ContactsPageWideNarrowEmptyAndItsEditor) {
  QObject* empty = load(
      "ContactsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 5 }");
  ASSERT_NE(empty, nullptr);
  grab("contacts", "contacts-empty.png");

  firmWithContacts();
  // Loaded again after the contacts were stored, so the page starts with data; the first load was
  // for the empty state.
  QObject* page = load(
      "ContactsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 5 }");
  ASSERT_NE(page, nullptr);
  // The test takes the C++ model from the page and drives it directly, instead of clicking the
  // controls.
  auto* list = page->property("list").value<ContactsPageModel*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  grab("contacts", "contacts-wide.png");
  // Only Baustoffe Nord passes both filters.
  list->setRoleFilter("supplier");
  list->setCategory("Baustoffe");
  settle();
  grab("contacts", "contacts-filtered.png");

  QObject* dialog = page->property("editor").value<QObject*>();
  ASSERT_NE(dialog, nullptr);
  // The empty id opens the dialog for a new contact. Untyped parameters of a QML function are
  // QVariant to the meta-object system, so the argument must be passed as one for the call to be
  // found.
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QString()));
  settle();
  grab("contacts", "contact-new.png");
  closeDialog(dialog);

  // At a width of 420 instead of 1000 the same page is pictured in its narrow form.
  load("ContactsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 5 }",
       420, 700);
  grab("contacts", "contacts-narrow.png");
}

TEST_F(ContactViews, ArticlesPageAndTheEditor) {
  QObject* empty = load(
      "ArticlesPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 11 }");
  ASSERT_NE(empty, nullptr);
  grab("articles", "articles-empty.png");
  // Both records are read again after saving, a.id to open the editor and b.number for the
  // expected title, so the test relies on saveArticle filling in the record it is given.
  Article a{.name = "Feinsteinzeug 60x60",
            .description = "grau, rektifiziert",
            .unitCode = "MTK",
            .price = Decimal::parse("39.9")};
  store().saveArticle(a);
  Article b{.name = "Fliesenleger Stunde", .unitCode = "HUR", .price = 58, .isService = true};
  store().saveArticle(b);
  QObject* page = load(
      "ArticlesPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 11 }");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->property("list").value<ArticlesPageModel*>()->count(), 2);
  grab("articles", "articles.png");
  QObject* dialog = page->property("editor").value<QObject*>();
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QString::fromStdString(a.id)));
  settle();
  grab("articles", "article-editor.png");
  closeDialog(dialog);

  // An article hit of the search opens the article editor over the shell.
  QObject* shell =
      load("Shell { id: piece; anchors.fill: parent; theme: theme; storeContext: win.ctx }");
  ASSERT_NE(shell, nullptr);
  QObject* search = window_->findChild<QObject*>("searchDialog");
  ASSERT_NE(search, nullptr);
  // The first number, 11, is the destination the articles page was loaded with above. The
  // parameters are declared with types here, so the arguments are passed as int and QString and
  // not as QVariant.
  QMetaObject::invokeMethod(search, "openHit", Q_ARG(int, 11), Q_ARG(int, 4),
                            Q_ARG(QString, QString::fromStdString(b.id)));
  settle();
  // Found by object name in the window: this dialog belongs to the shell, and no articles page was
  // opened by the test.
  QObject* editor = window_->findChild<QObject*>("shellArticleDialog");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->property("visible").toBool());
  // On the shell's dialog "editor" is the C++ model, while on the pages above the property of that
  // name is the dialog itself.
  auto* model = editor->property("editor").value<ArticleEditorModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->title().toStdString(), "Artikel " + b.number);
  closeDialog(editor);
}

TEST_F(ContactViews, ReviewPageAndBillingTable) {
  Project p;
  p.name = "Bad Meier";
  // Position 01 is planned with 10 m² at 50, which is 500, and position 02 with 5 m at 4, which is
  // 20. Position 03 is provisional.
  p.positions = {
      {.oz = "01",
       .shortText = "Wandfliesen verlegen, Feinsteinzeug 30×60",
       .unit = "m²",
       .quantity = 10,
       .unitPrice = 50},
      {.oz = "02", .shortText = "Silikonfuge", .unit = "m", .quantity = 5, .unitPrice = 4},
      {.oz = "03",
       .shortText = "Abdichtung",
       .unit = "m²",
       .quantity = 2,
       .unitPrice = 100,
       .isProvisional = true},
  };
  const std::string projectId = store().saveProject(p, "angelegt").id;
  SalesDoc d = draft(DocType::partialInvoice);
  d.projectId = projectId;
  // The lines carry the same oz as the project's positions. Position 01 is billed with 12 instead
  // of the planned 10, which gives the review something to cut; 02 is billed as planned and 03 not
  // at all.
  d.lines = {
      DocLine{.oz = "01",
              .name = "Wandfliesen verlegen",
              .quantity = 12,
              .unitCode = "MTK",
              .price = 50},
      DocLine{.oz = "02", .name = "Silikonfuge", .quantity = 5, .unitCode = "MTR", .price = 4}};
  store().saveDoc(d);
  // The page is opened with the id of the finalised invoice, not of the draft.
  const std::string docId = store().finalizeDoc(d).id;

  const QString body = QString(
                           "ReviewPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                           "projectId: \"%1\"; docId: \"%2\" }")
                           .arg(QString::fromStdString(projectId), QString::fromStdString(docId));
  QObject* page = load(body, 1000, 760);
  ASSERT_NE(page, nullptr);
  grab("review", "review-new.png");
  auto* review = page->property("review").value<ReviewPageModel*>();
  ASSERT_NE(review, nullptr);
  // Cuts position 01 from the billed 12 to 10, which is 2 × 50 = 100 less, and gives the reason
  // and the reviewer before saving.
  review->setQuantity("01", "10");
  review->setReason("01", "Aufmaß geprüft");
  review->setReviewer("Architekt Roth");
  settle();
  grab("review", "review-cut.png");
  ASSERT_TRUE(review->save());
  // Loads the same project and invoice again after the review was saved, this time at a width of
  // 600.
  load(body, 600, 760);
  grab("review", "review-narrow.png");

  const QString table = QString(
                            "ScrollView { anchors.fill: parent; PositionBillingTable { id: piece; "
                            "x: 16; width: 968; storeContext: win.ctx; projectId: \"%1\" } }")
                            .arg(QString::fromStdString(projectId));
  // The id piece is on the table and not on the ScrollView around it, because the table is what
  // carries the billing model read below.
  QObject* billing = load(table, 1000, 500);
  ASSERT_NE(billing, nullptr);
  grab("review", "billing-table.png");
  auto* model = billing->property("billing").value<PositionBillingModel*>();
  // The picture before this shows the filter the table starts with; this one shows all positions.
  model->setFilter("alle");
  settle();
  grab("review", "billing-table-all.png");
}

}  // namespace
}  // namespace korvane::ui
