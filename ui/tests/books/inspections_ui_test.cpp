// The contact's recurring inspections: the rows of the contact editor's
// block, the dialog of one object on its copy, and the offer the
// dashboard's to-do opens or makes.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include "core/src/base/de_format.h"
#include "ui/books/controlling_ui_inspections.h"
#include "ui/common/screen_hooks.h"
#include "ui/documents/documents.h"
#include "ui/shell/dashboard.h"
#include "ui/tests/books/books_fixture.h"
#include "ui/tests/books/books_window.h"
#include "ui/tests/find_item.h"

namespace korvane::ui {
namespace {

using testing::at;
using testing::dayOf;
using testing::waitUntil;

// Sets only what the tests vary. The basis stays at its default, seen in the subtitles as DGUV
// Vorschrift 3, and the id is the one a new item brings along, by which tests find it again. No
// last date means the last inspection is unknown.
InspectionItem item(const char* name, std::optional<Date> last, int months = 12,
                    const char* location = "") {
  InspectionItem i;
  i.name = name;
  i.location = location;
  i.lastDate = last;
  i.intervalMonths = months;
  return i;
}

// The due day is the last date plus the interval in months. Only the overdue check looks at the
// time; title and subtitle depend on the item alone.
TEST(InspectionRows, SubtitleDueDateAndErrorColour) {
  struct Case {
    InspectionItem item;
    const char* now;
    const char* title;
    const char* subtitle;
    bool overdue;
  };
  // The first case has no last date: there is no due day to show and the item is not overdue. It
  // also has a location, which joins the title after a comma.
  const Case cases[] = {
      {item("Hauptverteilung", std::nullopt, 12, "Keller"), "2026-03-16T10:00:00",
       "Hauptverteilung, Keller", "DGUV Vorschrift 3, alle 12 Monate · letzte Prüfung unbekannt",
       false},
      // The day is cut to the short month, in a leap year to the 29th.
      {item("Geräte", dayOf("2025-08-31"), 6), "2026-01-10T10:00:00", "Geräte",
       "DGUV Vorschrift 3, alle 6 Monate · zuletzt 31.08.2025, fällig 28.02.2026", false},
      {item("Geräte", dayOf("2023-08-31"), 6), "2024-01-10T10:00:00", "Geräte",
       "DGUV Vorschrift 3, alle 6 Monate · zuletzt 31.08.2023, fällig 29.02.2024", false},
      // Due today counts from midnight; tomorrow not yet.
      {item("Anlage", dayOf("2025-03-16")), "2026-03-16T10:00:00", "Anlage",
       "DGUV Vorschrift 3, alle 12 Monate · zuletzt 16.03.2025, fällig 16.03.2026", true},
      {item("Anlage", dayOf("2025-03-17")), "2026-03-16T10:00:00", "Anlage",
       "DGUV Vorschrift 3, alle 12 Monate · zuletzt 17.03.2025, fällig 17.03.2026", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inspectionTitle(c.item), c.title);
    EXPECT_EQ(inspectionSubtitle(c.item), c.subtitle);
    EXPECT_EQ(inspectionOverdue(c.item, at(c.now)), c.overdue) << c.subtitle;
  }
}

// Blanks around a number are ignored. Empty text, words and "6,5" give the fallback 12, so a
// fraction is refused and not cut to 6.
TEST(InspectionRows, IntervalInputAndQuestionText) {
  const std::pair<const char*, int> typed[] = {
      {"6", 6}, {" 24 ", 24}, {"", 12}, {"sechs", 12}, {"6,5", 12}};
  for (const auto& [text, months] : typed) EXPECT_EQ(intervalFromText(text, 12), months) << text;
  // The noun and its adjective follow the count, and a name made only of blanks is treated as
  // missing.
  EXPECT_EQ(inspectionOfferQuestion(1, "Lindner"),
            "Angebotsentwurf für 1 fällige Prüfung bei Lindner anlegen?");
  EXPECT_EQ(inspectionOfferQuestion(3, "Lindner"),
            "Angebotsentwurf für 3 fällige Prüfungen bei Lindner anlegen?");
  EXPECT_EQ(inspectionOfferQuestion(2, " "),
            "Angebotsentwurf für 2 fällige Prüfungen bei (ohne Namen) anlegen?");
}

// List and dialog work on the same editor. Both change its working copy, and only the editor's
// save() carries that to the store.
class InspectionScreens : public testing::BooksScreens {
 protected:
  // The base has to run first, since it makes the context that the editor is given here.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    editor.setStoreContext(context.get());
    list.setEditor(&editor);
    dialog.setEditor(&editor);
  }
  // A customer with these objects, stored.
  ContactRecord& withItems(std::vector<InspectionItem> items) {
    ContactRecord& c = customer("Hausverwaltung Lindner GmbH");
    c.inspections = std::move(items);
    return s().saveContact(c);
  }
  // The editor's unsaved state. The tests compare it with s().contact() to see what has been
  // stored and what has not.
  const std::vector<InspectionItem>& working() const { return editor.working().inspections; }
  // Declared before the two models that point to it, so it is destroyed after them.
  ContactEditorModel editor;
  InspectionListModel list;
  InspectionItemModel dialog;
};

TEST_F(InspectionScreens, TheDialogWorksOnACopyAndRefusesAnEmptyName) {
  editor.start(QString::fromStdString(withItems({item("Verteilung", dayOf("2025-04-01"))}).id));
  ASSERT_EQ(list.rows().size(), 1);
  // An empty id means a new object, filled with the default basis and interval.
  dialog.start("");
  EXPECT_EQ(dialog.title(), "Prüfobjekt hinzufügen");
  EXPECT_EQ(dialog.form()["basis"], "DGUV Vorschrift 3");
  EXPECT_EQ(dialog.form()["interval"], "12");
  // Blanks alone do not count as a name. The refused apply() must leave the working copy at one
  // object.
  dialog.set("name", "   ");
  EXPECT_FALSE(dialog.apply());
  EXPECT_EQ(dialog.form()["error"], "Bezeichnung fehlt.");
  EXPECT_EQ(working().size(), 1u);
  // The input stays and is taken once there is a name.
  dialog.set("location", "Halle 2");
  dialog.set("name", "Ortsveränderliche Geräte");
  // Typing a name removes the message at once, without waiting for the next apply().
  EXPECT_EQ(dialog.form()["error"], "");
  dialog.set("interval", "24");
  dialog.set("interval", "zwei");  // not a whole number: 24 stays
  dialog.set("quantity", "35");
  ASSERT_TRUE(dialog.apply());
  ASSERT_EQ(working().size(), 2u);
  EXPECT_EQ(working()[1].location, "Halle 2");
  EXPECT_EQ(working()[1].intervalMonths, 24);
  EXPECT_EQ(working()[1].quantity, Decimal(35));
  // The list shows the new object as soon as it is applied, although the editor has not saved.
  EXPECT_EQ(list.rows()[1].toMap()["title"], "Ortsveränderliche Geräte, Halle 2");

  // An existing object: a change not taken leaves it, one taken replaces it in place.
  dialog.start(QString::fromStdString(working()[0].id));
  EXPECT_EQ(dialog.title(), "Prüfobjekt");
  // set() reaches only the dialog's copy; the working copy keeps "Verteilung" until apply().
  dialog.set("name", "Anders");
  EXPECT_EQ(working()[0].name, "Verteilung");
  dialog.clearLastDate();
  ASSERT_TRUE(dialog.apply());
  ASSERT_EQ(working().size(), 2u);
  EXPECT_EQ(working()[0].name, "Anders");
  EXPECT_FALSE(working()[0].lastDate);
  // Nothing reaches the repository before the editor's "Speichern".
  EXPECT_EQ(s().contact(editor.contactId().toStdString())->inspections.size(), 1u);
  // Removing acts on the working copy too. The object added above is gone before the save, so it
  // does not reach the store.
  list.remove(QString::fromStdString(working()[1].id));
  ASSERT_EQ(working().size(), 1u);
  ASSERT_TRUE(editor.save());
  // The single stored object carries the new name, which shows that both the change and the
  // removal went through the one save.
  const auto& stored = s().contact(editor.contactId().toStdString())->inspections;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Anders");
}

// An item keeps the id of its article, and that article may be deleted later. The dialog then
// treats the id as no choice, and applying clears it.
TEST_F(InspectionScreens, ADeletedArticleIsNoChoiceAndIsNotStored) {
  Article kept{.name = "E-Check Anlage", .price = Decimal::parse("189.5")};
  Article gone{.name = "Altartikel", .price = Decimal(10)};
  s().saveArticle(kept);
  s().saveArticle(gone);
  InspectionItem i = item("Verteilung", dayOf("2025-04-01"));
  i.articleId = gone.id;
  editor.start(QString::fromStdString(withItems({i}).id));
  // Deleted only after the editor has taken the contact, so the working copy still holds the id
  // when the dialog opens.
  s().deleteArticle(*s().articles.find(gone.id));
  dialog.start(QString::fromStdString(i.id));
  // Position 0 stands for no article and the existing ones follow from 1. The deleted article is
  // missing from the list, so its id falls back to 0.
  EXPECT_EQ(dialog.articles(),
            (QStringList{"ohne (Preis im Angebot eintragen)", "E-Check Anlage (189,50 €)"}));
  EXPECT_EQ(dialog.form()["article"], 0);
  // Nothing was changed in the form, yet applying writes position 0 back and the old id disappears
  // from the item.
  ASSERT_TRUE(dialog.apply());
  EXPECT_FALSE(working()[0].articleId);
  dialog.start(QString::fromStdString(i.id));
  // Position 1 is the only article left. Reopening below checks the way back, from the stored id
  // to the position.
  dialog.setArticle(1);
  ASSERT_TRUE(dialog.apply());
  EXPECT_EQ(working()[0].articleId, kept.id);
  dialog.start(QString::fromStdString(i.id));
  EXPECT_EQ(dialog.form()["article"], 1);
}

TEST_F(InspectionScreens, TheOfferStepOpensALiveOfferOrAsks) {
  // Now is 16.03.2026: due are next dates up to 30.04.2026.
  const std::string liveOffer = draft(DocType::offer).id;
  // Deleting the draft leaves an id that leads to no document, as an item has when its offer was
  // thrown away.
  const std::string goneOffer = draft(DocType::offer).id;
  s().deleteDraft(*s().doc(goneOffer));
  // With twelve months each, these fall due on 01.03.2026 and 01.04.2026, both within the limit.
  // The next one falls due on 01.06.2026, after it, and the last has no due day at all.
  InspectionItem first = item("Erste", dayOf("2025-03-01"));
  first.offerDocId = goneOffer;
  InspectionItem second = item("Zweite", dayOf("2025-04-01"));
  second.offerDocId = liveOffer;
  const InspectionItem later = item("Später", dayOf("2025-06-01"));
  const InspectionItem unknown = item("Ohne Datum", std::nullopt);
  struct Case {
    std::vector<InspectionItem> items;
    InspectionOfferStep::Kind kind;
    std::size_t due;
    std::string docId;
  };
  // In the first case the deleted offer is passed over and the living one of the second item
  // opens. In the third, 30.04.2025 leads to 30.04.2026, the limit itself, which still counts: 3
  // due, without the undated one. In the last, a deleted offer alone does not stop the question
  // from being asked again.
  const Case cases[] = {
      {{first, second, later}, InspectionOfferStep::Kind::openOffer, 2, liveOffer},
      {{later, unknown}, InspectionOfferStep::Kind::nothing, 0, ""},
      {{item("A", dayOf("2025-03-01")), item("B", dayOf("2025-03-02")),
        item("C", dayOf("2025-04-30")), unknown},
       InspectionOfferStep::Kind::ask,
       3,
       ""},
      {{first}, InspectionOfferStep::Kind::ask, 1, ""},
  };
  for (const Case& c : cases) {
    ContactRecord contact;
    contact.inspections = c.items;
    const InspectionOfferStep step = inspectionOfferStep(s(), contact, context->now());
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.docId, c.docId);
    // The number of due items is compared only for the step that asks, since that is where the
    // question names it.
    if (c.kind == InspectionOfferStep::Kind::ask) {
      EXPECT_EQ(step.due.size(), c.due);
    }
  }
}

TEST_F(InspectionScreens, TheDashboardsToDoOpensTheOfferWhileThatScreenExists) {
  const std::string id = withItems({item("Verteilung", dayOf("2025-03-01"))}).id;
  DashboardModel dash;
  dash.setStoreContext(context.get());
  // The hook is shared by the whole program and the replacement below refers to a local string, so
  // it has to be put back before the test ends. Only EXPECT checks stand in between, so a failed
  // one still gets there.
  const auto installed = screenHooks().openInspectionOffer;
  std::string offered;
  screenHooks().openInspectionOffer = [&](QQuickItem*, const ContactRecord& c) { offered = c.id; };
  // True tells the page that the offer flow took over; false, as below, leaves it to open the
  // contact. The null item does no harm here because the replacement ignores it.
  EXPECT_TRUE(dash.openInspectionOffer(nullptr, QString::fromStdString(id)));
  EXPECT_EQ(offered, id);
  // Without it the page opens the contact instead.
  screenHooks().openInspectionOffer = nullptr;
  EXPECT_FALSE(dash.openInspectionOffer(nullptr, QString::fromStdString(id)));
  screenHooks().openInspectionOffer = installed;
}

// Runs the real offer flow in a window. Its question is a child of the window's content and not of
// the page, so it is looked up there.
class InspectionPages : public testing::BooksViews {
 protected:
  void SetUp() override {
    testing::BooksViews::SetUp();
    // Puts the real offer flow into the hook that the offer test calls.
    installInspectionHooks();
  }
  // Stores a new contact on each call, with a role of choice. On the fixture's day, 16.03.2026,
  // the first object is overdue since 10.03.2026. The second, due 20.04.2026, is not overdue but
  // already counts for an offer. The third has no date and counts for neither.
  ContactRecord& lindner(ContactRole role = ContactRole::customer) {
    ContactRecord c = customer("Hausverwaltung Lindner GmbH");
    c.role = role;
    c.inspections = {item("Hauptverteilung", dayOf("2025-03-10"), 12, "Keller"),
                     item("Ortsveränderliche Geräte", dayOf("2025-04-20"), 12),
                     item("Blitzschutz", std::nullopt, 48)};
    return s().saveContact(c);
  }
  // The question the offer flow put over the window, if any.
  QObject* question() {
    // Only direct children are searched. Null means that no question is on screen.
    for (QObject* o : window_->contentItem()->children())
      if (o->objectName() == "inspectionOfferConfirm") return o;
    return nullptr;
  }
  // Answers the question as a user would and checks that it is then destroyed. A failed ASSERT
  // ends only this method, not the test that called it.
  void answer(bool yes) {
    QObject* q = question();
    ASSERT_NE(q, nullptr);
    // Wait until the question has fully opened before answering it.
    ASSERT_TRUE(waitUntil([&] { return q->property("opened").toBool(); }));
    // Becomes null when the question is deleted, so the wait below can look at it without touching
    // a dead object. Either deletion or invisibility ends that wait.
    QPointer<QObject> shown = q;
    QMetaObject::invokeMethod(q, yes ? "accept" : "reject");
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->property("visible").toBool(); }));
    testing::settle();
    // The question goes once it has answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
  }
};

TEST_F(InspectionPages, TheContactEditorShowsTheBlockAndTheItemDialog) {
  const ContactRecord& c = lindner();
  const std::string supplierId = lindner(ContactRole::supplier).id;
  // The dialog is made from QML text, with the id the loader looks for and the window's context.
  QObject* contact = load("ContactDialog { id: piece; storeContext: win.ctx }", 1000, 760);
  ASSERT_NE(contact, nullptr);
  QMetaObject::invokeMethod(contact, "openFor", Q_ARG(QVariant, QString::fromStdString(c.id)));
  testing::settle();
  // The first is overdue since 10.03.2026 and in the error colour, the second not yet.
  QColor colours[2];
  // Each row's name carries the id of its object, so the lookup does not depend on where the row
  // stands.
  for (int i : {0, 1}) {
    const QString name = "inspectionRow:" + QString::fromStdString(c.inspections[i].id);
    QObject* row = testing::findItem(contact, name);
    ASSERT_NE(row, nullptr);
    colours[i] = testing::findItem(row, "inspectionSubtitle")->property("color").value<QColor>();
  }
  // The colours are compared with each other, not with a fixed value, so the test holds whatever
  // the theme's error colour is.
  EXPECT_NE(colours[0], colours[1]);
  // Scrolled down to the block, as the user scrolls.
  auto* add = qobject_cast<QQuickItem*>(testing::findItem(contact, "inspectionAdd"));
  ASSERT_NE(add, nullptr);
  // Every scroll area around the button is moved, as there may be more than one. The button's y
  // within the area's content, less 40, leaves a strip of 40 pixels above it.
  for (QQuickItem* i : window_->contentItem()->findChildren<QQuickItem*>())
    if (i->inherits("QQuickFlickable") && i->isAncestorOf(add))
      i->setProperty(
          "contentY",
          add->mapToItem(i->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 40);
  testing::settle();
  grabInto("books-views", "inspections-contact.png");
  QObject* itemDialog = testing::findItem(contact, "inspectionDialog");
  ASSERT_NE(itemDialog, nullptr);
  // Triggers the button's signal directly, so neither the mouse nor the scroll position matters.
  QMetaObject::invokeMethod(testing::findItem(contact, "inspectionAdd"), "clicked");
  testing::settle();
  ASSERT_TRUE(itemDialog->property("opened").toBool());
  grabInto("books-views", "inspection-new.png");
  // "Übernehmen" without a name: the dialog stays and says why.
  QMetaObject::invokeMethod(testing::findItem(itemDialog, "inspectionApply"), "clicked");
  testing::settle();
  EXPECT_TRUE(itemDialog->property("visible").toBool());
  // The message is the one the model test expects, here read from the dialog's own form.
  EXPECT_EQ(itemDialog->property("form").toMap()["error"], "Bezeichnung fehlt.");
  grabInto("books-views", "inspection-no-name.png");
  QMetaObject::invokeMethod(itemDialog, "close");
  QMetaObject::invokeMethod(contact, "close");
  testing::settle();
  // A supplier has no inspections.
  QMetaObject::invokeMethod(contact, "openFor",
                            Q_ARG(QVariant, QString::fromStdString(supplierId)));
  testing::settle();
  // The same dialog is used again for the supplier. The button must not exist at all, so hiding
  // the block would not be enough.
  EXPECT_EQ(testing::findItem(contact, "inspectionAdd"), nullptr);
  QMetaObject::invokeMethod(contact, "close");
  testing::settle();
}

TEST_F(InspectionPages, TheOfferIsMadeAfterAskingAndARefusalIsShown) {
  // A copy, because the stored contact changes while the offer is made.
  const ContactRecord c = lindner();
  // A bare page with a storeContext property is all the flow is given; no dashboard is involved.
  QObject* page =
      load("Item { id: piece; anchors.fill: parent; property StoreContext storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  auto* item = qobject_cast<QQuickItem*>(page);
  ASSERT_TRUE(screenHooks().openInspectionOffer);
  // Cancelling creates nothing.
  screenHooks().openInspectionOffer(item, c);
  testing::settle();
  ASSERT_NE(question(), nullptr);
  // Two of the three objects count: the one due 10.03.2026 and the one due 20.04.2026. The one
  // without a date is left out.
  EXPECT_EQ(question()->property("message").toString(),
            "Angebotsentwurf für 2 fällige Prüfungen bei Hausverwaltung Lindner GmbH anlegen?");
  grabInto("books-views", "inspection-offer-question.png");
  // Taken while the question is open, as the base for both answers: no leaves the count unchanged,
  // yes raises it by exactly one.
  const std::size_t docs = s().books().documents().size();
  answer(false);
  EXPECT_EQ(s().books().documents().size(), docs);
  // "Anlegen": one offer draft, named by both due objects.
  screenHooks().openInspectionOffer(item, c);
  testing::settle();
  answer(true);
  ASSERT_EQ(s().books().documents().size(), docs + 1);
  // Both due objects carry the id of the same offer, which keeps the next call from making
  // another. The undated one stays without.
  const auto& stored = s().contact(c.id)->inspections;
  ASSERT_TRUE(stored[0].offerDocId);
  EXPECT_EQ(stored[1].offerDocId, stored[0].offerDocId);
  EXPECT_FALSE(stored[2].offerDocId);
  const SalesDoc* offer = s().doc(stored[0].offerDocId);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->type, DocType::offer);
  // One line for each due object.
  EXPECT_EQ(offer->lines.size(), 2u);
  // Without the right to write documents the refusal is shown, nothing made.
  ContactRecord again = *s().contact(c.id);
  // With the offer's id still set, the flow would open that offer instead of asking. The contact
  // is saved before the role changes, so only the making of the offer meets the missing right.
  for (InspectionItem& i : again.inspections) i.offerDocId.reset();
  s().saveContact(again);
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  const std::size_t before = s().books().documents().size();
  screenHooks().openInspectionOffer(item, *s().contact(c.id));
  testing::settle();
  // The question still comes up for this role; the refusal follows only after yes, as an error
  // notice.
  answer(true);
  EXPECT_EQ(s().books().documents().size(), before);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notices->last().rfind("Keine Berechtigung: ", 0), 0u) << notices->last();
}

// The dashboard's to-do in the running program: the first time the offer is
// made after asking and opens in the editor, the next time it opens at once.
class InspectionRoad : public testing::BooksWindow {
 protected:
  // Null when there is no page on top or the top page has no such property. The test below
  // therefore uses it to wait for the editor to appear and to disappear.
  DocPageModel* editor() {
    QQuickItem* page = top();
    return page ? page->property("editor").value<DocPageModel*>() : nullptr;
  }
  // Finds the to-do by its target, since its place in the list depends on what else is due. The
  // page's own function is called, so the whole way from a click to the offer is covered. Callers
  // wrap this in ASSERT_NO_FATAL_FAILURE, as a failed ASSERT here ends only the helper.
  void openTodo(QObject* dashPage, DashboardModel* dash) {
    int index = -1;
    for (int i = 0; i < dash->todoCount(); ++i)
      if (dash->openTodo(i)["target"] == "inspection") index = i;
    ASSERT_GE(index, 0);
    QMetaObject::invokeMethod(dashPage, "openTodo", Q_ARG(int, index));
    settle();
  }
};

TEST_F(InspectionRoad, TheDashboardsDueInspectionMakesAndThenOpensTheOffer) {
  ASSERT_NO_FATAL_FAILURE(start(testing::completeFirm()));
  StoreContext* context = startup()->storeContext();
  // Fixes the day, so that the inspection due on 10.03.2026 is overdue whenever the test runs.
  context->setNow(at("2026-03-16T10:00:00"));
  Store& store = *context->store();
  ContactRecord c;
  c.name = "Hausverwaltung Lindner GmbH";
  c.street = "Parkallee 12";
  c.postcode = "50935";
  c.city = "Köln";
  c.inspections = {item("Hauptverteilung", dayOf("2025-03-10"), 12, "Keller")};
  const std::string id = store.saveContact(c).id;
  nav->navigate(0);
  settle(300);
  QObject* dashPage = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(dashPage, nullptr);
  auto* dash = dashPage->property("dashboard").value<DashboardModel*>();
  ASSERT_NE(dash, nullptr);
  // Brings the contact just saved into the to-do list before it is searched.
  dash->refresh();
  ASSERT_NO_FATAL_FAILURE(openTodo(dashPage, dash));
  QObject* question = nullptr;
  for (QObject* o : window->contentItem()->children())
    if (o->objectName() == "inspectionOfferConfirm") question = o;
  ASSERT_NE(question, nullptr);
  // Accepting waits until the question has finished opening.
  ASSERT_TRUE(waitFor([&] { return question->property("opened").toBool(); }));
  QMetaObject::invokeMethod(question, "accept");
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  const std::string offerId = editor()->doc().id;
  EXPECT_EQ(editor()->doc().type, DocType::offer);
  // The id noted on the stored inspection is what turns the second visit into a plain opening.
  EXPECT_EQ(store.contact(id)->inspections[0].offerDocId, offerId);
  QMetaObject::invokeMethod(shell, "pop");
  // The editor must be gone first, or the later wait would be met at once by the old page.
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  settle();
  dash->refresh();
  ASSERT_NO_FATAL_FAILURE(openTodo(dashPage, dash));
  // No question is answered this time; the editor has to come up by itself.
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  // The same id shows that the first offer was opened and no second one made.
  EXPECT_EQ(editor()->doc().id, offerId);
}

}  // namespace
}  // namespace korvane::ui
