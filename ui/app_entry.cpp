#include "ui/app_entry.h"

#include "ui/printing.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

extern "C" Q_DECL_EXPORT QQuickWindow* korvaneAppStart(const QStringList& arguments) {
  QQuickStyle::setStyle("Material");
  korvane::ui::installPrintDialogHandler();
  // Owned by the application object, so it goes before the GUI does.
  auto* engine = new QQmlApplicationEngine(QCoreApplication::instance());
  engine->addImportPath("qrc:/");
  engine->setInitialProperties({{"arguments", arguments}});
  engine->load(QUrl("qrc:/Korvane/Shell/Main.qml"));
  if (engine->rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
}
