// Sheet export routes: the measurement sheet's PDF and its D11 file.

#include <stdexcept>

#include "api/src/local_api.h"
#include "core/src/base/text.h"
#include "core/src/measure/d11_export.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

ApiReply noSheet() { return ApiReply::error(404, "Aufmaßblatt nicht gefunden"); }

// ISO 8859-1 bytes; a character beyond it fails the route instead of
// turning into a "?" in a quantity file.
std::string latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = nextCodePoint(utf8, i);
    if (c > 0xFF) throw std::runtime_error("D11-Text lässt sich nicht in ISO 8859-1 schreiben");
    out += static_cast<char>(c);
  }
  return out;
}

// As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as
// percent escapes of its UTF-8 bytes.
std::string uriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

ApiReply sheetPdf(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  return {.contentType = "application/pdf", .bytes = buildSheetPdf(s, *project, *sheet)};
}

ApiReply sheetD11(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  const D11Export d11 = D11Export::build(*project, project->name + " " + sheet->number, sheet);
  ApiReply reply{.contentType = "text/plain; charset=iso-8859-1", .bytes = latin1(d11.text)};
  if (!d11.notes.empty()) {
    std::string joined;
    for (const std::string& n : d11.notes) joined += (joined.empty() ? "" : "; ") + n;
    reply.headers.emplace_back("x-korvane-hinweise", uriComponent(joined));
  }
  return reply;
}

}  // namespace

std::vector<Route> sheetRoutes() {
  return {
      {74, "GET", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "pdf"}, sheetPdf},
      {75, "GET", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "d11"}, sheetD11},
  };
}

}  // namespace korvane::api
