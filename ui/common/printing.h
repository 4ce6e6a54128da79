#pragma once

// Printing of PDF documents (the recovery sheet, later documents) on a
// printer the user picks in the system's print dialog.

#include <QByteArray>

class QPrinter;

namespace korvane::ui {

// Draws every page of the PDF onto the printer's pages, scaled to fit.
// False when the PDF has no page or the printer cannot start.
bool printPdf(QPrinter& printer, const QByteArray& pdf);

// Makes "Drucken" open the print dialog; only in a widget application,
// which the host program is.
void installPrintDialogHandler();

}  // namespace korvane::ui
