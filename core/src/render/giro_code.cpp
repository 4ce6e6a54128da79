#include "core/src/render/giro_code.h"

#include <cairo.h>
#include <qrencode.h>

#include <memory>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane {

namespace {

// A line feed inside a field would shift every later line of the code, so the bank app would
// read the name as IBAN; such characters become blanks.
std::string oneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace

std::string giroCodePayload(const GiroCodeData& d) {
  std::string out = "BCD\n002\n1\nSCT\n";
  out += oneLine(d.bic) + "\n";
  out += cutChars(oneLine(d.name), 70) + "\n";
  out += oneLine(withoutBlanks(d.iban)) + "\n";
  out += "EUR" + d.amount.roundHalfUp(2).toFixed(2) + "\n";
  out += "\n\n";
  out += oneLine(d.remittance);
  return out;
}

namespace pdf {

BlockPtr qrCode(std::string_view data, double size, int quietModules) {
  std::shared_ptr<QRcode> code(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M),
      QRcode_free);
  if (!code) throw FormatError("Der QR-Code kann nicht erzeugt werden: zu viele Daten.");
  return custom(size, [code, size, quietModules](Canvas& canvas, double x, double y, double) {
    const int n = code->width;
    const double m = size / (n + 2 * quietModules);
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int r = 0; r < n; ++r) {
      // One rectangle per run of dark modules keeps the page small.
      for (int c = 0; c < n;) {
        if (!(code->data[r * n + c] & 1)) {
          ++c;
          continue;
        }
        int start = c;
        while (c < n && (code->data[r * n + c] & 1)) ++c;
        cairo_rectangle(cr, x + (quietModules + start) * m, y + (quietModules + r) * m,
                        (c - start) * m, m);
      }
    }
    cairo_fill(cr);
    cairo_restore(cr);
  });
}

}  // namespace pdf
}  // namespace korvane
