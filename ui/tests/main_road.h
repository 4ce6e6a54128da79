#pragma once

// What a main road test does as the user would: clicks, types into the
// shared inputs, answers the editor's questions, picks files in the
// system's file dialogs and grabs a picture per step.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/support/event_loop.h"
#include "ui/documents/documents.h"
#include "ui/shell/shell.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane::testing {

class MainRoad : public TempAppFolder {
 protected:
  // The pictures' folder below testout/screens; empty: no pictures.
  std::string shots;
  int step = 0;

  void shot(const std::string& what) {
    if (shots.empty()) return;
    // Not while a notice fades in or out: its text would stand on half a bar.
    QObject* shown = window ? shell() : nullptr;  // none before the start screens end
    if (QObject* bar = shown ? shown->property("notice").value<QObject*>() : nullptr) {
      waitFor(
          [&] { return bar->property("visible").toBool() == bar->property("opened").toBool(); });
      // One that is shown stays for the picture: its time starts anew.
      if (bar->property("opened").toBool())
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QString, bar->property("text").toString()),
                                  Q_ARG(bool, bar->property("error").toBool()),
                                  Q_ARG(QString, bar->property("details").toString()));
    }
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++step);
    saveScreen(shots + "/" + prefix + what + ".png");
  }
  QObject* shell() const { return window->property("shell").value<QObject*>(); }
  QQuickItem* top() { return ui::navigatorContext(window); }
  ui::DocPageModel* editor() {
    QQuickItem* page = top();
    return page ? page->property("editor").value<ui::DocPageModel*>() : nullptr;
  }
  QObject* in(QObject* scope, const QString& name) {
    QObject* o = scope ? findItem(scope, name) : nullptr;
    EXPECT_NE(o, nullptr) << name.toStdString();
    return o;
  }
  void click(QObject* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->property("visible").toBool()) << button->objectName().toStdString();
    ASSERT_TRUE(button->property("enabled").toBool()) << button->objectName().toStdString();
    QMetaObject::invokeMethod(button, "clicked");
    settle();
  }
  // Types into one of the shared inputs: an amount as the user writes it
  // into its text field, a text as its field reports it.
  void type(QObject* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    if (QObject* input = findItem(field, "decimalInput")) {
      input->setProperty("text", text);
      QMetaObject::invokeMethod(input, "textEdited");
      return;
    }
    QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
  }
  void settle(int ms = 150) {
    testing::runLoopFor(ms);
  }
  bool opened(QObject* popup) {
    return waitFor([&] { return popup && popup->property("opened").toBool(); });
  }
  // Confirms the question the editor asks in its confirm dialog.
  void confirmTop() {
    QObject* confirm = in(top(), "docConfirm");
    ASSERT_TRUE(opened(confirm));
    QMetaObject::invokeMethod(confirm, "accept");
    // It answers once it has closed.
    ASSERT_TRUE(waitFor([&] { return !confirm->property("visible").toBool(); }));
    settle();
  }
  // "Neu" beside the editor's recipient: the contact dialog filled in
  // (field name, text), pictured and saved.
  void newRecipient(const std::vector<std::pair<QString, QString>>& fields,
                    const std::string& picture) {
    click(in(top(), "newContact"));
    QObject* dialog = in(top(), "docContactDialog");
    ASSERT_TRUE(opened(dialog));
    for (const auto& [name, text] : fields) type(in(dialog, name), text);
    shot(picture);
    click(in(dialog, "contactSave"));
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
  }
  void menuAction(const char* value) {
    QObject* menu = in(top(), "docFinalMenu");
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(opened(menu));
    QMetaObject::invokeMethod(in(menu, QString("action:") + value), "triggered");
    settle(400);
  }
  // The place chosen in the system's file dialog (opening a file).
  void choose(QObject* dialog, const std::filesystem::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(file.string())));
    QMetaObject::invokeMethod(dialog, "accepted");
    QMetaObject::invokeMethod(dialog, "close");
    settle();
  }
  // The program's save dialog takes this file, typed as a whole path into its
  // name field, and the file is written.
  void saveAs(QObject* dialog, const std::filesystem::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
    std::filesystem::remove(file);
    QObject* name = in(dialog, "saveFileName");
    ASSERT_NE(name, nullptr);
    name->setProperty("text", QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(dialog, "save");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }));
    // The page hears of the save once the dialog has closed.
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    settle();
  }
  // Fills line `index` of the editor with a position.
  void position(std::size_t index, const char* name, const char* quantity, const char* price) {
    const std::string id = editor()->doc().lines.at(index).id;
    // Scrolled to it, as the user does: only the rows on screen exist.
    const auto& keys = editor()->rows()->keys();
    const int at =
        static_cast<int>(std::find(keys.begin(), keys.end(), "line:" + id) - keys.begin());
    QMetaObject::invokeMethod(top()->property("body").value<QObject*>(), "positionViewAtIndex",
                              Q_ARG(int, at), Q_ARG(int, 4 /* ListView.Contain */));
    QObject* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
      row = findItem(top(), QString::fromStdString("lineRow:" + id));
      return row != nullptr;
    }));
    type(in(row, "lineName"), name);
    type(in(row, "lineQuantity"), quantity);
    type(in(row, "linePrice"), price);
  }
};

}  // namespace korvane::testing
