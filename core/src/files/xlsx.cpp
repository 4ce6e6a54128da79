#include "core/src/files/xlsx.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cmath>

#include "core/src/base/text.h"

namespace korvane {
namespace {

constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kPkgRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDocRels =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool isXmlChar(UChar32 c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_x" + four hex digits + "_" reads back as one escaped character.
bool looksEscaped(std::string_view s, std::size_t at) {
  return at + 7 <= s.size() && s[at + 1] == 'x' && isHex(s[at + 2]) && isHex(s[at + 3]) &&
         isHex(s[at + 4]) && isHex(s[at + 5]) && s[at + 6] == '_';
}

std::string cleanSheetName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) c = '-';
  return cutChars(out, 31);
}

struct CellText {
  std::string& out;
  void operator()(std::monostate) const {}
  void operator()(const std::string& v) const { out += Xlsx::escape(v); }
  void operator()(const Decimal& v) const { out += v.toString(); }
  void operator()(std::int64_t v) const { out += std::to_string(v); }
  void operator()(double v) const { out += fmt::format("{}", v); }
};

bool isNumber(const XlsxCell& v) {
  if (const double* d = std::get_if<double>(&v)) return std::isfinite(*d);
  return std::holds_alternative<Decimal>(v) || std::holds_alternative<std::int64_t>(v);
}

std::string contentTypes(std::size_t n) {
  std::string x(kDecl);
  x += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
  x +=
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
  x += R"(<Default Extension="xml" ContentType="application/xml"/>)";
  x +=
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
  for (std::size_t i = 1; i <= n; ++i)
    x += fmt::format(
        R"(<Override PartName="/xl/worksheets/sheet{}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)",
        i);
  x +=
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
  x += "</Types>";
  return x;
}

std::string packageRels() {
  return fmt::format(
      R"({}<Relationships xmlns="{}"><Relationship Id="rId1" Type="{}/officeDocument" Target="xl/workbook.xml"/></Relationships>)",
      kDecl, kPkgRels, kDocRels);
}

std::string workbook(const XlsxSheets& sheets) {
  std::string x =
      fmt::format(R"({}<workbook xmlns="{}" xmlns:r="{}"><sheets>)", kDecl, kMain, kDocRels);
  for (std::size_t i = 1; i <= sheets.size(); ++i)
    x += fmt::format(R"(<sheet name="{}" sheetId="{}" r:id="rId{}"/>)",
                     Xlsx::escape(cleanSheetName(sheets[i - 1].first)), i, i);
  x += "</sheets></workbook>";
  return x;
}

std::string workbookRels(std::size_t n) {
  std::string x = fmt::format(R"({}<Relationships xmlns="{}">)", kDecl, kPkgRels);
  for (std::size_t i = 1; i <= n; ++i)
    x += fmt::format(
        R"(<Relationship Id="rId{}" Type="{}/worksheet" Target="worksheets/sheet{}.xml"/>)", i,
        kDocRels, i);
  x += fmt::format(R"(<Relationship Id="rId{}" Type="{}/styles" Target="styles.xml"/>)", n + 1,
                   kDocRels);
  x += "</Relationships>";
  return x;
}

std::string styles() {
  return fmt::format(
      R"({}<styleSheet xmlns="{}">)"
      R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
      R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
      R"(<borders count="1"><border/></borders>)"
      R"(<cellStyleXfs count="1"><xf/></cellStyleXfs>)"
      R"(<cellXfs count="2"><xf/><xf fontId="1" applyFont="1"/></cellXfs></styleSheet>)",
      kDecl, kMain);
}

}  // namespace

std::string Xlsx::columnName(std::size_t n) {
  std::string s;
  while (n >= 1) {
    s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return s;
}

std::string Xlsx::escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto len = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < len) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '_':
        out += looksEscaped(s, static_cast<std::size_t>(start)) ? "_x005F_" : "_";
        continue;
      default:
        break;
    }
    if (!isXmlChar(c))
      out += fmt::format("_x{:04X}_", static_cast<std::uint32_t>(c));
    else
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string Xlsx::_sheet(const std::vector<XlsxRow>& rows) {
  std::string x = fmt::format(R"({}<worksheet xmlns="{}"><sheetData>)", kDecl, kMain);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    x += fmt::format(R"(<row r="{}">)", r + 1);
    const char* style = r == 0 ? R"( s="1")" : "";
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      const XlsxCell& v = rows[r][k];
      if (std::holds_alternative<std::monostate>(v)) continue;
      std::string ref = columnName(k + 1) + std::to_string(r + 1);
      if (isNumber(v)) {
        x += fmt::format(R"(<c r="{}"{}><v>)", ref, style);
        std::visit(CellText{x}, v);
        x += "</v></c>";
      } else {
        // Texts, and non-finite floating point numbers, which no v element can hold.
        x += fmt::format(R"(<c r="{}" t="inlineStr"{}><is><t xml:space="preserve">)", ref, style);
        std::visit(CellText{x}, v);
        x += "</t></is></c>";
      }
    }
    x += "</row>";
  }
  x += "</sheetData></worksheet>";
  return x;
}

ZipWriter::Bytes Xlsx::build(const XlsxSheets& sheets) {
  ZipWriter zip;
  zip.add("[Content_Types].xml", contentTypes(sheets.size()));
  zip.add("_rels/.rels", packageRels());
  zip.add("xl/workbook.xml", workbook(sheets));
  zip.add("xl/_rels/workbook.xml.rels", workbookRels(sheets.size()));
  zip.add("xl/styles.xml", styles());
  for (std::size_t i = 0; i < sheets.size(); ++i)
    zip.add(fmt::format("xl/worksheets/sheet{}.xml", i + 1), _sheet(sheets[i].second));
  return zip.build();
}

}  // namespace korvane
