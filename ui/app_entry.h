#pragma once

#include <QStringList>

class QQuickWindow;

// The entry of the application library, resolved by the host at run time.
extern "C" {
using KorvaneAppStart = QQuickWindow* (*)(const QStringList& arguments);
QQuickWindow* korvaneAppStart(const QStringList& arguments);
// After a start without a window: 0 when the program already running on the
// same data showed its window instead, 1 for a failure.
using KorvaneAppExitCode = int (*)();
int korvaneAppExitCode();
}
