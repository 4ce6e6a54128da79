// Pages over the main window close through one path: the back arrow, Escape,
// Alt+Left and the shell's pop ask the top page first, and the document
// editor holds the close while it has unsaved changes.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"
#include "ui/shell/shell.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane {
namespace {

class PageStack : public testing::TempAppFolder {
 protected:
  void SetUp() override {
    TempAppFolder::SetUp();
    setupAppDatabase(std::nullopt, keys);
    ASSERT_NE(startApp(), nullptr);
    shell = window->property("shell").value<QObject*>();
    ASSERT_NE(shell, nullptr);
    stack = window->property("navigator").value<QObject*>();
    back = testing::findItem(shell, "backShortcut");
    ASSERT_NE(back, nullptr);
  }
  int depth() const { return stack->property("depth").toInt(); }
  bool settled() {
    return waitFor([&] { return !stack->property("busy").toBool(); });
  }
  QQuickItem* top() { return ui::navigatorContext(window); }
  void escape() {
    ASSERT_TRUE(back->property("enabled").toBool());
    QMetaObject::invokeMethod(back, "activated");
    settled();
  }
  QObject* shell = nullptr;
  QObject* stack = nullptr;
  QObject* back = nullptr;
};

TEST_F(PageStack, TheEditorHoldsTheCloseWhileItHasUnsavedChanges) {
  EXPECT_EQ(back->property("sequences").toStringList(), (QStringList{"Esc", "Alt+Left"}));
  EXPECT_FALSE(back->property("enabled").toBool());  // nothing over the main window
  QMetaObject::invokeMethod(shell, "newInvoice");
  ASSERT_TRUE(settled());
  ASSERT_EQ(depth(), 2);
  auto* editor = top()->property("editor").value<ui::DocPageModel*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->dirty());
  QObject* arrow = testing::findItem(top(), "docBack");
  ASSERT_NE(arrow, nullptr);
  EXPECT_TRUE(arrow->property("visible").toBool());

  // Escape asks; dismissed, the editor stays.
  escape();
  QObject* questions = top()->property("questions").value<QObject*>();
  ASSERT_NE(questions, nullptr);
  QObject* leave = questions->property("leave").value<QObject*>();
  ASSERT_NE(leave, nullptr);
  ASSERT_TRUE(waitFor([&] { return leave->property("opened").toBool(); }));
  saveScreen("page-stack-leave.png");
  QMetaObject::invokeMethod(leave, "close");
  ASSERT_TRUE(waitFor([&] { return !leave->property("visible").toBool(); }));
  EXPECT_EQ(depth(), 2);
  // The back arrow asks the same; "Verwerfen" closes without storing.
  QMetaObject::invokeMethod(arrow, "clicked");
  ASSERT_TRUE(waitFor([&] { return leave->property("opened").toBool(); }));
  QMetaObject::invokeMethod(testing::findItem(leave, "leaveDiscard"), "clicked");
  ASSERT_TRUE(waitFor([&] { return depth() == 1; }));
  Store& store = *startup()->storeContext()->store();
  EXPECT_TRUE(store.docs.empty());

  // A stored draft closes at once; the shell's pop goes the same way.
  SalesDoc d{.type = DocType::invoice};
  store.saveDoc(d);
  QMetaObject::invokeMethod(shell, "openDoc", Q_ARG(QVariant, QString::fromStdString(d.id)),
                            Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(settled());
  ASSERT_EQ(depth(), 2);
  escape();
  EXPECT_TRUE(waitFor([&] { return depth() == 1; }));
  QMetaObject::invokeMethod(shell, "openDoc", Q_ARG(QVariant, QString::fromStdString(d.id)),
                            Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(settled());
  QMetaObject::invokeMethod(shell, "pop");
  EXPECT_TRUE(waitFor([&] { return depth() == 1; }));
}

// Every page pushed over the main window has a back arrow, also one that
// brings none of its own.
TEST_F(PageStack, APlainPageGetsABackArrow) {
  QVariant pushed;
  const QVariantMap properties{{"title", "Projekt 2026-004"}};
  QMetaObject::invokeMethod(shell, "push", Q_RETURN_ARG(QVariant, pushed),
                            Q_ARG(QVariant, "qrc:/Korvane/Shell/DestinationPage.qml"),
                            Q_ARG(QVariant, properties), Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(settled());
  auto* page = pushed.value<QQuickItem*>();
  ASSERT_NE(page, nullptr);
  QObject* arrow = testing::findItem(page, "backButton");
  ASSERT_NE(arrow, nullptr);
  EXPECT_TRUE(arrow->property("visible").toBool());
  saveScreen("page-stack-back-arrow.png");
  QMetaObject::invokeMethod(arrow, "clicked");
  EXPECT_TRUE(waitFor([&] { return depth() == 1; }));
  // On the main window the destinations' pages show none.
  QObject* home = shell->property("destinationPage").value<QObject*>();
  QObject* homeArrow = testing::findItem(home, "backButton");
  ASSERT_NE(homeArrow, nullptr);
  EXPECT_FALSE(homeArrow->property("visible").toBool());
}

}  // namespace
}  // namespace korvane
