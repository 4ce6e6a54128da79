// Every shared control, dialog and settings section loads offscreen without a QML warning.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "core/src/db_crypt.h"
#include "core/tests/support/test_paths.h"
#include "ui/recovery.h"

namespace {

// A Qt message handler is a plain function pointer and carries no data of its own, so the
// collected texts need a place that collect() can reach without an object.
QStringList& messages() {
  static QStringList m;
  return m;
}

// Debug and info messages are dropped; warnings and anything more serious are kept and make
// expectNoWarnings() fail.
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtDebugMsg && type != QtInfoMsg) messages() << msg;
}

// Runs the event loop for the given time instead of sleeping. Animations, timers and rendering
// depend on this thread's events and would stand still during a sleep.
void settle(int ms = 300) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// One component in a window, with `setup` run after loading; the window is grabbed to PNG.
class QmlPiece : public ::testing::Test {
 protected:
  // The list is cleared and the handler installed before the engine exists, so everything reported
  // while a piece loads is caught.
  void SetUp() override {
    messages().clear();
    previous_ = qInstallMessageHandler(collect);
    // A style can be set only before the first control is loaded and then holds for the whole
    // process, so later tests find Material in place and skip the call.
    if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath("qrc:/");
  }
  void TearDown() override {
    // The window goes before the engine its objects were created by. The old handler comes back
    // last, so messages from the teardown still end up in collect().
    window_.reset();
    engine_.reset();
    qInstallMessageHandler(previous_);
  }

  // Builds an application window around `body`, shows it, saves a picture and returns the object
  // with the id piece. The body must therefore declare exactly one such object, or the alias in
  // the window does not resolve. `after` is script that runs when the window is complete, so a
  // dialog opened there is already in the picture. Gives null if the source does not load, which
  // callers have to check.
  QObject* load(const QString& body, const char* picture, const QString& after = {}) {
    // The window declares the id notice, so dialogs in a body can refer to it. The empty item at
    // the end takes up the height left over and keeps the pieces at the top.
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
    // The URL names no existing file; it is the base for relative paths in the source and the name
    // that messages show.
    component.setData(source.toUtf8(), QUrl("qrc:/test/Piece.qml"));
    QObject* root = component.create();
    EXPECT_NE(root, nullptr) << component.errorString().toStdString();
    if (!root) return nullptr;
    // From here the fixture owns the window; a window from an earlier load is deleted.
    window_.reset(qobject_cast<QQuickWindow*>(root));
    settle();
    QImage shot = window_->grabWindow();
    EXPECT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((korvane::testing::testOutDir("screens") / picture).string()));
    return window_->property("piece").value<QObject*>();
  }
  void expectNoWarnings() {
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  }
  // Sends press and release straight to the window, so the test does not depend on the platform
  // giving it the keyboard focus. The wait leaves time for a dialog to close.
  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QGuiApplication::sendEvent(window_.get(), &press);
    QGuiApplication::sendEvent(window_.get(), &release);
    settle(400);
  }

  // Declared before the window, so that even without TearDown the window would be destroyed first,
  // members being destroyed in reverse order.
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(QmlPiece, InputFields) {
  // The values cover the special cases: an error next to a hint, a field of several lines, a
  // disabled date and a unit code the field does not offer. JavaScript counts months from 0, so
  // the date is 5 March 2026.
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
  expectNoWarnings();
}

TEST_F(QmlPiece, ViewHelpers) {
  // Loads the layout pieces with content inside them, and the status chip in four states, one of
  // them also overdue.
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
  // The dialog is asked as soon as the window is complete. Every answer is appended to results, so
  // the test can check their order as well as their number.
  QObject* dialog = load(R"(
    ConfirmDialog { id: piece; title: "Löschen?"; message: "Der Entwurf wird gelöscht.";
      ok: "Löschen"; danger: true
      property var results: []
      onFinished: ok => results = results.concat([ok]) })",
                         "dialog-confirm.png", "piece.ask()");
  ASSERT_NE(dialog, nullptr);
  key(Qt::Key_Escape);
  // Asks the same dialog a second time, which shows that it can be used again after being
  // dismissed. The two answers are false from Escape and true from accept; a size of two means
  // that neither was reported twice.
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
  // Made from fixed bytes, so the code is the same in every run.
  QString code = QString::fromStdString(korvane::recoveryCodeOf(korvane::Bytes(32, 9)));
  // An id is not visible from C++, so the item around the dialogs exposes the confirm dialog
  // through an alias. The other two dialogs are only loaded, not opened.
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
  // The user has to repeat the last four characters of the code. They are entered in lower case,
  // so the comparison must ignore case.
  group->setProperty("text", code.right(4).toLower());
  QMetaObject::invokeMethod(confirm, "confirm");
  settle(400);
  QVariantList results = confirm->property("results").toList();
  // One result in all: confirming was reported once, and the Escape before it not at all.
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].toBool());
  expectNoWarnings();
}

TEST_F(QmlPiece, RecoveryCodeShownAfterWarning) {
  QString code = QString::fromStdString(korvane::recoveryCodeOf(korvane::Bytes(32, 9)));
  // show() opens the warning first; the code itself may appear only after that was confirmed.
  QObject* piece = load("RecoveryCodeDialog { id: piece; code: \"" + code +
                            "\"; keyId: \"ABCD\"; firmName: \"Holzbau Meier\"; notice: notice }",
                        "settings-recovery-warning.png", "piece.show()");
  ASSERT_NE(piece, nullptr);
  key(Qt::Key_Return);  // the warning's confirm button has no default: nothing shown
  // The part with the code already exists while the warning is up, so the check has to be on its
  // visibility and not on its existence.
  auto* shown = piece->findChild<QObject*>("recoveryCodeShown");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->property("visible").toBool());
  expectNoWarnings();
}

TEST_F(QmlPiece, CodeInputDialog) {
  // No code is typed here; the test covers loading and opening the dialog without an earlier key
  // id.
  QObject* dialog = load("CodeInputDialog { id: piece; currentKeyId: \"\" }",
                         "settings-code-input.png", "piece.open()");
  ASSERT_NE(dialog, nullptr);
  expectNoWarnings();
}

TEST_F(QmlPiece, PdfPreviewAndSaveDialog) {
  // The preview gets a real document from the program's own recovery sheet, so no PDF has to be
  // kept as test data.
  std::string pdf = korvane::ui::recoverySheetPdf(
      {.code = korvane::recoveryCodeOf(korvane::Bytes(32, 5)), .firmName = "Holzbau Meier"});
  // No document is set yet, so the first picture shows the page while it is still waiting. The
  // save dialog and the menu button are only loaded along with it.
  QObject* preview = load(
      "PdfPreviewPage { id: piece; title: \"Wiederherstellung\"; Layout.fillWidth: true;"
      " Layout.fillHeight: true }\n"
      "SaveBytesDialog { fileName: \"beleg.pdf\"; notice: notice }\n"
      "MenuButton { id: menu; compact: false }",
      "dialog-pdf-busy.png");
  ASSERT_NE(preview, nullptr);
  // The suggested file name is the title with ".pdf" added.
  EXPECT_EQ(preview->property("documentName").toString(), "Wiederherstellung.pdf");
  // The size is passed explicitly because a PDF is binary and may contain zero bytes.
  preview->setProperty("pdf", QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())));
  settle();
  // load() takes its picture right after loading, so the page with the document needs a second
  // one.
  window_->grabWindow().save(QString::fromStdString(
      (korvane::testing::testOutDir("screens") / "dialog-pdf-preview.png").string()));
  expectNoWarnings();
}

}  // namespace
