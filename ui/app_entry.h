#pragma once

#include <QStringList>

class QQuickWindow;

// The entry of the application library, resolved by the host at run time.
extern "C" {
using KorvaneAppStart = QQuickWindow* (*)(const QStringList& arguments);
QQuickWindow* korvaneAppStart(const QStringList& arguments);
}
