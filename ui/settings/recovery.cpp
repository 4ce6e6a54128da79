#include "ui/settings/recovery.h"

#include <cairo.h>

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/render/pdfa.h"
#include "core/src/sync/db_crypt.h"
#include "ui/common/dialogs.h"

namespace korvane::ui {

namespace {

std::string_view withoutOuterSpace(std::string_view t) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  return t;
}

// Sheet geometry: A4 with 2 cm margins, the code box with 16 points of padding.
constexpr double kMargin = 56.69;
constexpr double kPadding = 16;
constexpr double kCodeSize = 16;
constexpr double kCodeGap = 6;
// Courier and its metric twins advance 0.6 em per character.
constexpr double kCodeAdvance = 0.6 * kCodeSize;
constexpr double kCodeLineHeight = 1.15 * kCodeSize;

// The code broken after a hyphen into lines that fit the box.
std::vector<std::string> codeLines(const std::string& code, double width) {
  auto perLine = static_cast<std::size_t>(std::max(1.0, std::floor(width / kCodeAdvance)));
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t dash = code.find('-', start);
    std::string group =
        code.substr(start, dash == std::string::npos ? std::string::npos : dash - start + 1);
    start = dash == std::string::npos ? code.size() : dash + 1;
    if (!line.empty() && line.size() + group.size() > perLine) {
      lines.push_back(line);
      line.clear();
    }
    line += group;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

pdf::BlockPtr codeBlock(const std::string& code, double width) {
  auto lines = codeLines(code, width);
  double height = static_cast<double>(lines.size()) * kCodeLineHeight +
                  static_cast<double>(lines.size() - 1) * kCodeGap;
  return pdf::custom(height, [lines](pdf::Canvas& canvas, double x, double y, double) {
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    cairo_select_font_face(cr, "Courier", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kCodeSize);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      double top = y + static_cast<double>(i) * (kCodeLineHeight + kCodeGap);
      cairo_move_to(cr, x, top + 0.8 * kCodeLineHeight);
      cairo_show_text(cr, lines[i].c_str());
    }
    cairo_restore(cr);
  });
}

}  // namespace

std::string lastGroupOf(std::string_view code) {
  auto dash = code.rfind('-');
  return std::string(dash == std::string_view::npos ? code : code.substr(dash + 1));
}

bool lastGroupMatches(std::string_view code, std::string_view typed) {
  std::string t(withoutOuterSpace(typed));
  for (char& c : t) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == 'O') c = '0';
  }
  return t == lastGroupOf(code);
}

std::string keyIdOfCode(std::string_view code) { return dbKeyId(keyFromRecoveryCode(code)); }

std::optional<std::string> otherDeviceCodeError(std::string_view typed,
                                                std::string_view currentKeyId) {
  std::string id;
  try {
    id = keyIdOfCode(typed);
  } catch (const FormatError& e) {
    return std::string(e.what());
  }
  if (id == currentKeyId)
    return "Das ist schon der Schlüssel dieser Datenbank (Kennung " + id + ").";
  return std::nullopt;
}

std::string recoverySheetLine(const RecoverySheet& sheet) {
  std::string line = sheet.firmName.empty() ? "" : sheet.firmName + ", ";
  return line + sheet.subject + ", erstellt am " + dateDe(sheet.date);
}

std::string recoverySheetPdf(const RecoverySheet& sheet) {
  const PdfResources& res = Resources::pdf();
  pdf::Document doc({res.interRegular, res.interSemiBold, {}},
                    {pdf::kA4Width, pdf::kA4Height, pdf::Insets::all(kMargin)});
  std::string heading = "Korvane – " + sheet.title;
  doc.add(pdf::text(heading, {.size = 20, .bold = true}));
  doc.add(pdf::spacer(8));
  doc.add(pdf::text(recoverySheetLine(sheet)));
  if (sheet.keyId) {
    doc.add(pdf::spacer(4));
    doc.add(pdf::text("Kennung: " + *sheet.keyId, {.bold = true}));
  }
  doc.add(pdf::spacer(24));
  double inner = pdf::kA4Width - 2 * kMargin - 2 * kPadding;
  doc.add(pdf::box(codeBlock(sheet.code, inner), {.padding = pdf::Insets::all(kPadding),
                                                  .border = pdf::Color{},
                                                  .borderWidth = 0.75,
                                                  .keepTogether = true}));
  doc.add(pdf::spacer(24));
  doc.add(pdf::text(sheet.purpose.value_or(std::string(kRecoveryDefaultPurpose))));
  doc.add(pdf::spacer(8));
  doc.add(pdf::text(
      "Aufbewahrung: getrennt vom Gerät und von den Sicherungen, z. B. im Firmentresor. Wer "
      "diesen Schlüssel und eine Sicherung hat, kann alle Daten lesen."));
  std::string raw = doc.renderPdf({.title = heading});
  pdf::PdfaOptions options;
  options.info.title = heading;
  options.info.created = LocalDateTime::now();
  options.iccProfile = res.srgbProfile;
  return pdf::toPdfA3b(raw, options);
}

// --- RecoveryModel -------------------------------------------------------------------------

QString RecoveryModel::keyId() const {
  try {
    return QString::fromStdString(keyIdOfCode(code_.toStdString()));
  } catch (const FormatError&) {
    return {};
  }
}

void RecoveryModel::setError(const QString& e) {
  if (e == error_) return;
  error_ = e;
  emit errorChanged();
}

bool RecoveryModel::confirmLastGroup(const QString& typed) {
  if (lastGroupMatches(code_.toStdString(), typed.toStdString())) {
    setError({});
    return true;
  }
  setError(
      "Stimmt nicht mit dem Schlüssel überein. Bitte die letzte Gruppe vom Ausdruck abtippen.");
  return false;
}

bool RecoveryModel::acceptOtherDeviceCode(const QString& typed) {
  auto error = otherDeviceCodeError(typed.toStdString(), currentKeyId_.toStdString());
  setError(error ? QString::fromStdString(*error) : QString());
  return !error;
}

void RecoveryModel::copyCode() const {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(code_);
}

bool RecoveryModel::print(const QString& title, const QString& subject, const QString& purpose,
                          const QString& keyId) const {
  if (!printHandler()) return false;
  RecoverySheet sheet{.code = code_.toStdString(),
                      .firmName = firmName_.toStdString(),
                      .title = title.toStdString(),
                      .subject = subject.toStdString()};
  if (!purpose.isEmpty()) sheet.purpose = purpose.toStdString();
  if (!keyId.isEmpty()) sheet.keyId = keyId.toStdString();
  printHandler()(std::string(kRecoveryPrintJob), recoverySheetPdf(sheet));
  return true;
}

}  // namespace korvane::ui
