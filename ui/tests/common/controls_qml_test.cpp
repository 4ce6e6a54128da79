// Every shared control, dialog and settings section loads offscreen without a QML warning.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "core/src/sync/db_crypt.h"
#include "core/tests/support/test_paths.h"
#include "ui/settings/recovery.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"

namespace {

QStringList& messages() { return korvane::testing::QmlWarnings::list(); }
using korvane::testing::settle;

// One component in a window, with `setup` run after loading; the window is grabbed to PNG.
class QmlPiece : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings_.emplace();
    if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath("qrc:/");
  }
  void TearDown() override {
    window_.reset();
    engine_.reset();
    warnings_.reset();
  }

  QObject* load(const QString& body, const char* picture, const QString& after = {}) {
    QString source =
        "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
        "import QtQuick.Layouts\nimport Korvane.Shell\n"
        "ApplicationWindow { id: win; width: 720; height: 640; visible: true\n"
        "  property alias piece: piece\n"
        "  Notice { id: notice }\n"
        "  ColumnLayout { anchors.fill: parent; anchors.margins: 16\n" +
        body +
        "\n  Item { Layout.fillHeight: true } }\n"
        "  Component.onCompleted: {" +
        after + "}\n}\n";
    QQmlComponent component(engine_.get());
    component.setData(source.toUtf8(), QUrl("qrc:/test/Piece.qml"));
    QObject* root = component.create();
    EXPECT_NE(root, nullptr) << component.errorString().toStdString();
    if (!root) return nullptr;
    window_.reset(qobject_cast<QQuickWindow*>(root));
    settle();
    grab(picture);
    return window_->property("piece").value<QObject*>();
  }
  // Writes the window to testout/screens and checks what a reader would see.
  void grab(const char* picture) {
    QImage shot = window_->grabWindow();
    EXPECT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((korvane::testing::testOutDir("screens") / picture).string()));
    korvane::testing::expectReadableScreen(window_.get(), shot, picture);
  }
  void expectNoWarnings() {
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  }
  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QGuiApplication::sendEvent(window_.get(), &press);
    QGuiApplication::sendEvent(window_.get(), &release);
    settle(400);
  }

  void click(QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, window_->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window_.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window_->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window_.get(), &release);
    settle(700);
  }

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::optional<korvane::testing::QmlWarnings> warnings_;
};

TEST_F(QmlPiece, InputFields) {
  QObject* piece = load(R"(
    ColumnLayout { id: piece
      DecimalField { label: "Preis"; suffix: "€"; value: "1234.5"; Layout.preferredWidth: 200 }
      TextIn { label: "Name"; value: "Meier"; hint: "Nachname"; error: "Pflichtfeld" }
      TextIn { label: "Notiz"; lines: 4 }
      DateField { label: "Datum"; value: new Date(2026, 2, 5); hasValue: true; clearable: true }
      DateField { label: "Gesperrt"; fieldEnabled: false }
      TaxKeyField { value: "reduced7"; Layout.preferredWidth: 320 }
      UnitField { value: "XYZ"; Layout.preferredWidth: 200 }
      SumRow { label: "Summe netto"; amount: "1234.5"; bold: true; Layout.fillWidth: true }
    })",
                        "controls-inputs.png");
  ASSERT_NE(piece, nullptr);
  auto* input = piece->findChild<QObject*>("decimalInput");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->property("text").toString(), "1.234,50");
  auto* field = input->parent();
  while (field && !field->property("negativeAllowed").isValid()) field = field->parent();
  ASSERT_NE(field, nullptr);
  field->setProperty("value", "2");  // a rebuild without focus shows the new value
  settle(50);
  EXPECT_EQ(input->property("text").toString(), "2,00");
  expectNoWarnings();
}

TEST_F(QmlPiece, ViewHelpers) {
  QObject* piece = load(R"(
    ColumnLayout { id: piece
      SearchHeader { hint: "Kontakte durchsuchen"; Layout.fillWidth: true
        Button { text: "Filter" } }
      SectionCard { title: "Firma"; Layout.fillWidth: true
        Label { text: "Inhalt" } }
      SectionCard { title: "Mit Aktion"; Layout.fillWidth: true; trailing: Button { text: "Neu" }
        Label { text: "Inhalt" } }
      Row { spacing: 8
        StatusChip { status: "draft"; overdue: true }
        StatusChip { status: "paid" }
        StatusChip { status: "partiallyPaid" }
        StatusChip { status: "open" } }
      EmptyState { text: "Noch keine Belege"; actionText: "Beleg anlegen"; Layout.fillWidth: true }
    })",
                        "controls-helpers.png");
  ASSERT_NE(piece, nullptr);
  expectNoWarnings();
}

TEST_F(QmlPiece, ConfirmDialogEscapeGivesFalse) {
  QObject* dialog = load(R"(
    ConfirmDialog { id: piece; title: "Löschen?"; message: "Der Entwurf wird gelöscht.";
      ok: "Löschen"; danger: true
      property var results: []
      onFinished: ok => results = results.concat([ok]) })",
                         "dialog-confirm.png", "piece.ask()");
  ASSERT_NE(dialog, nullptr);
  key(Qt::Key_Escape);
  QMetaObject::invokeMethod(dialog, "ask");
  settle(400);
  QMetaObject::invokeMethod(dialog, "accept");
  settle(400);
  QVariantList results = dialog->property("results").toList();
  ASSERT_EQ(results.size(), 2);
  EXPECT_FALSE(results[0].toBool());
  EXPECT_TRUE(results[1].toBool());
  expectNoWarnings();
}

TEST_F(QmlPiece, AppearanceSection) {
  QObject* section =
      load("AppearanceSection { id: piece; Layout.fillWidth: true }", "settings-appearance.png");
  ASSERT_NE(section, nullptr);
  expectNoWarnings();
}

TEST_F(QmlPiece, RecoveryDialogs) {
  QString code = QString::fromStdString(korvane::recoveryCodeOf(korvane::Bytes(32, 9)));
  QObject* piece = load(
      "Item { id: piece; Layout.fillWidth: true; Layout.fillHeight: true\n"
      "  property alias confirmDialog: confirmDialog\n"
      "  RecoveryConfirmDialog { id: confirmDialog; code: \"" +
          code +
          "\"; firmName: \"Holzbau Meier\"; notice: notice\n"
          "    property var results: []\n"
          "    onFinished: ok => results = results.concat([ok]) }\n"
          "  CodeInputDialog { id: input; currentKeyId: \"\" }\n"
          "  RecoveryCodeDialog { id: show; code: \"" +
          code + "\"; keyId: \"ABCD\"; notice: notice } }",
      "settings-recovery-confirm.png", "piece.confirmDialog.open()");
  ASSERT_NE(piece, nullptr);
  auto* confirm = piece->property("confirmDialog").value<QObject*>();
  key(Qt::Key_Escape);  // cannot be dismissed
  EXPECT_TRUE(confirm->property("visible").toBool());
  auto* group = confirm->findChild<QObject*>("lastGroup");
  ASSERT_NE(group, nullptr);
  auto* button = confirm->findChild<QObject*>("confirmButton");
  ASSERT_NE(button, nullptr);
  // Confirmable only once the group is complete.
  EXPECT_FALSE(button->property("enabled").toBool());
  group->setProperty("text", code.right(4).left(3));
  EXPECT_FALSE(button->property("enabled").toBool());
  group->setProperty("text", code.right(4).toLower());
  EXPECT_TRUE(button->property("enabled").toBool());
  QMetaObject::invokeMethod(confirm, "confirm");
  settle(400);
  QVariantList results = confirm->property("results").toList();
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].toBool());
  expectNoWarnings();
}

TEST_F(QmlPiece, RecoveryCodeShownOnlyAfterWarning) {
  QString code = QString::fromStdString(korvane::recoveryCodeOf(korvane::Bytes(32, 9)));
  QGuiApplication::clipboard()->setText("vorher");
  QObject* piece = load("RecoveryCodeDialog { id: piece; code: \"" + code +
                            "\"; keyId: \"ABCD\"; firmName: \"Holzbau Meier\"; notice: notice\n"
                            "  property int doneCount: 0\n  onDone: doneCount++ }",
                        "settings-recovery-warning.png", "piece.show()");
  ASSERT_NE(piece, nullptr);
  auto* warning = piece->findChild<QObject*>("recoveryWarning");
  auto* shown = piece->findChild<QObject*>("recoveryCodeShown");
  ASSERT_NE(warning, nullptr);
  ASSERT_NE(shown, nullptr);
  QMetaObject::invokeMethod(warning, "reject");  // "Abbrechen"
  settle(400);
  EXPECT_FALSE(shown->property("visible").toBool());
  EXPECT_EQ(piece->property("doneCount").toInt(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher");
  QMetaObject::invokeMethod(piece, "show");
  settle(400);
  QMetaObject::invokeMethod(warning, "accept");  // "Anzeigen"
  settle(400);
  EXPECT_TRUE(shown->property("visible").toBool());
  grab("settings-recovery-code.png");
  expectNoWarnings();
}

TEST_F(QmlPiece, DisabledDateFieldIgnoresTaps) {
  QObject* field = load(
      "DateField { id: piece; label: \"Datum\"; fieldEnabled: false; clearable: true;"
      " value: new Date(1975, 5, 1); hasValue: true; Layout.preferredWidth: 300 }",
      "controls-date-disabled.png");
  ASSERT_NE(field, nullptr);
  QPointF centre = qobject_cast<QQuickItem*>(field)->mapToScene(QPointF(150, 40));
  click(centre);
  auto* picker = field->findChild<QObject*>("datePicker");
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->property("visible").toBool());
  field->setProperty("fieldEnabled", true);
  click(centre);
  EXPECT_TRUE(picker->property("visible").toBool());  // a 1975 date opens the picker
  EXPECT_EQ(picker->property("selected").toDate(), QDate(1975, 6, 1));
  grab("controls-date-picker.png");
  expectNoWarnings();
}

// A drop-down hands on the entry that was picked, whatever befalls the box
// before its handler runs; the box over a screen's form, as the screens bind
// theirs, shows what the form then holds.
TEST_F(QmlPiece, DropDownHandsOnThePickedEntry) {
  QObject* piece = load(R"(
    ColumnLayout { id: piece
      property var kinds: [{"name": "a", "label": "Alpha"}, {"name": "b", "label": "Beta"},
                           {"name": "c", "label": "Gamma"}]
      property var form: ({"kind": "b"})
      property var got: []
      DropDown { objectName: "box"; model: piece.kinds; textRole: "label"; valueRole: "name"
        currentIndex: Math.max(0, entryOf(piece.form.kind))
        onChosen: (index, value, text) => {
          piece.got = [index, value, text];
          piece.form = {"kind": value};
        } }
    })",
                        "controls-dropdown.png");
  ASSERT_NE(piece, nullptr);
  QObject* box = korvane::testing::findItem(piece, "box");
  ASSERT_NE(box, nullptr);
  const QVariantList reordered{QVariantMap{{"name", "c"}, {"label", "Gamma"}},
                               QVariantMap{{"name", "a"}, {"label", "Alpha"}},
                               QVariantMap{{"name", "b"}, {"label", "Beta"}}};
  struct Case {
    const char* what;
    int pick;
    // What happens after the pick, before the program is back in its loop.
    std::function<void()> meanwhile;
    QVariantList got;
    QString shown;
  };
  const Case cases[] = {
      {"the form sent again unchanged, as a keystroke typed right after the click does: the box "
       "is set back",
       2,
       [&] {
         piece->setProperty("form", QVariantMap{{"kind", "b"}});
       },
       {2, "c", "Gamma"},
       "Gamma"},
      {"the list replaced",
       1,
       [&] { piece->setProperty("kinds", reordered); },
       {1, "b", "Beta"},
       "Beta"},
      {"nothing", 0, [] {}, {0, "c", "Gamma"}, "Gamma"},
  };
  for (const Case& c : cases) {
    // As Qt does on a click or Enter: the box moves to the entry, then says so.
    box->setProperty("currentIndex", c.pick);
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, c.pick));
    c.meanwhile();
    settle(100);
    EXPECT_EQ(piece->property("got").toList(), c.got) << c.what;
    EXPECT_EQ(box->property("displayText").toString(), c.shown) << c.what;
  }
  expectNoWarnings();
}

// A box made with its value known (a row of a list, built again after each
// change) shows that value's entry, not the first one: its list arrives only
// after its bindings ran.
TEST_F(QmlPiece, DropDownMadeWithItsValueShowsIt) {
  QObject* piece = load(R"(
    ColumnLayout { id: piece
      property var rows: [{"kind": "c"}, {"kind": "b"}]
      Repeater { model: piece.rows
        delegate: DropDown { required property var modelData; required property int index
          objectName: "row" + index
          model: [{"name": "a", "label": "Alpha"}, {"name": "b", "label": "Beta"},
                  {"name": "c", "label": "Gamma"}]
          textRole: "label"; valueRole: "name"
          currentIndex: Math.max(0, entryOf(modelData.kind)) } }
    })",
                        "controls-dropdown-rows.png");
  ASSERT_NE(piece, nullptr);
  for (const auto& [row, shown] :
       {std::pair{"row0", QString("Gamma")}, std::pair{"row1", QString("Beta")}}) {
    QObject* box = korvane::testing::findItem(piece, row);
    ASSERT_NE(box, nullptr) << row;
    EXPECT_EQ(box->property("displayText").toString(), shown) << row;
  }
  expectNoWarnings();
}

// A box whose list and value come together after it is made (a dialog given
// its editor when it opens) shows that value's entry: the box sets itself to
// its first entry when it takes the new list, after its count changed.
TEST_F(QmlPiece, DropDownGivenItsListLaterShowsItsValue) {
  QObject* piece = load(R"(
    ColumnLayout { id: piece
      property var editor: null
      DropDown { objectName: "box"; textRole: "label"; valueRole: "name"
        model: piece.editor ? piece.editor.kinds : []
        currentIndex: entryOf(piece.editor ? piece.editor.kind : "") }
    })",
                        "controls-dropdown-later.png");
  ASSERT_NE(piece, nullptr);
  QObject* box = korvane::testing::findItem(piece, "box");
  ASSERT_NE(box, nullptr);
  const QVariantList kinds{QVariantMap{{"name", "a"}, {"label", "Alpha"}},
                           QVariantMap{{"name", "b"}, {"label", "Beta"}},
                           QVariantMap{{"name", "c"}, {"label", "Gamma"}}};
  piece->setProperty("editor", QVariantMap{{"kinds", kinds}, {"kind", "c"}});
  settle(100);
  EXPECT_EQ(box->property("currentIndex").toInt(), 2);
  EXPECT_EQ(box->property("displayText").toString(), "Gamma");
  expectNoWarnings();
}

TEST_F(QmlPiece, CodeInputDialog) {
  QObject* dialog = load("CodeInputDialog { id: piece; currentKeyId: \"\" }",
                         "settings-code-input.png", "piece.open()");
  ASSERT_NE(dialog, nullptr);
  expectNoWarnings();
}

TEST_F(QmlPiece, PdfPreviewAndSaveDialog) {
  std::string pdf = korvane::ui::recoverySheetPdf(
      {.code = korvane::recoveryCodeOf(korvane::Bytes(32, 5)), .firmName = "Holzbau Meier"});
  QObject* preview = load(
      "PdfPreviewPage { id: piece; title: \"Wiederherstellung\"; Layout.fillWidth: true;"
      " Layout.fillHeight: true }\n"
      "SaveBytesDialog { fileName: \"beleg.pdf\"; notice: notice }\n"
      "MenuButton { id: menu; compact: false }",
      "dialog-pdf-busy.png");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->property("documentName").toString(), "Wiederherstellung.pdf");
  preview->setProperty("pdf", QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())));
  settle();
  grab("dialog-pdf-preview.png");
  // The title as drawn: readable on its bar with every renderer.
  auto* title = preview->findChild<QQuickItem*>("pdfTitle");
  ASSERT_NE(title, nullptr);
  auto area =
      korvane::testing::drawnArea(window_->grabWindow(), korvane::testing::sceneRect(title));
  EXPECT_GE(area.contrast, 4.5) << area.ink.name().toStdString() << " auf "
                                << area.ground.name().toStdString();
  expectNoWarnings();
}

}  // namespace
