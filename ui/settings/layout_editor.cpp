/*
 * Edits the PDF layout held in the company settings and renders a preview of it. Reads go through
 * current(), which falls back to a default layout while no settings model is set. An edit builds a
 * whole PdfLayout and hands it to set(), the one place here that clamps it and writes it to the
 * model. Tables tie text keys to members of PdfLayout, so layout() and the setters work from the
 * same list. The preview works on a copy of the settings and a made-up invoice, apart from the
 * model.
 */
#include "ui/settings/layout_editor.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/src/datev/datev_upload.h"
#include "core/src/render/render.h"
#include "core/src/sales/books.h"
#include "data/src/plan_render.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"

namespace korvane::ui {

namespace {

// A row ties a key to a member of PdfLayout. layout() and setMeasure() both walk the table, so a
// new measure needs only its row here.
struct Measure {
  const char* key;
  double PdfLayout::*field;
};
constexpr Measure kMeasures[] = {
    {"logoHeightMm", &PdfLayout::logoHeightMm},     {"marginLeftMm", &PdfLayout::marginLeftMm},
    {"marginRightMm", &PdfLayout::marginRightMm},   {"marginTopMm", &PdfLayout::marginTopMm},
    {"marginBottomMm", &PdfLayout::marginBottomMm}, {"addressTopMm", &PdfLayout::addressTopMm},
    {"addressLeftMm", &PdfLayout::addressLeftMm},   {"tableFontSize", &PdfLayout::tableFontSize},
    {"textFontSize", &PdfLayout::textFontSize},
};

struct Flag {
  const char* key;
  bool PdfLayout::*field;
};
constexpr Flag kLayoutFlags[] = {
    {"offerSignature", &PdfLayout::offerSignature},
    {"foldMarks", &PdfLayout::foldMarks},
    {"senderLine", &PdfLayout::senderLine},
    {"showPosColumn", &PdfLayout::showPosColumn},
    {"showUnitColumn", &PdfLayout::showUnitColumn},
    {"pageNumbers", &PdfLayout::pageNumbers},
    {"docIdOnFollowPages", &PdfLayout::docIdOnFollowPages},
    {"letterheadFirstPageOnly", &PdfLayout::letterheadFirstPageOnly},
    {"hideHeaderWithLetterhead", &PdfLayout::hideHeaderWithLetterhead},
};

// These are also the only colours setAccent() takes.
struct LayoutSwatch {
  const char* name;
  std::uint32_t argb;
};
constexpr LayoutSwatch kSwatches[] = {
    {"Blau", 0xFF1F5F8B},   {"Hellblau", 0xFF2980B9}, {"Grün", 0xFF1F6B3A},    {"Rot", 0xFF8B1F1F},
    {"Orange", 0xFFB35C00}, {"Violett", 0xFF4A2F7A},  {"Schwarz", 0xFF222222},
};

QString colourText(std::uint32_t argb) {
  // Room for "#", six digits and the closing zero. The mask drops the alpha byte, which would make
  // eight digits: 0xFF1F5F8B becomes "#1f5f8b".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFFu);
  return QString::fromLatin1(text);
}

// The choice fields with their member tables, walked by one visitor.
template <typename Visit>
bool withChoice(const QString& key, PdfLayout& layout, Visit&& visit) {
  // Each field has an enum type of its own, so the visitor must be generic; it gets the table and
  // a writable reference to the field. The result is the visitor's own, or false for an unknown
  // key. Callers that only read pass a copy of the layout.
  if (key == "style") return visit(kPdfStyles, layout.style);
  if (key == "font") return visit(kDocFonts, layout.font);
  if (key == "logoPosition") return visit(kLogoPositions, layout.logoPosition);
  if (key == "taxColumn") return visit(kTaxColumns, layout.taxColumn);
  if (key == "footer") return visit(kFooterStyles, layout.footer);
  return false;
}

// A letterhead larger than this is no page of paper.
constexpr std::uintmax_t kMaxLetterheadBytes = 26'214'400;

}  // namespace

void installLayoutHooks() {
  screenHooks().settings.layoutEditor = QStringLiteral("LayoutEditor.qml");
}

// Thirty lines with quantities from 1 to 30, numbered 01.0001 to 01.0030. The last one carries the
// reduced rate, so the sample holds two tax rates.
SalesDoc layoutSampleInvoice(const LocalDateTime& now) {
  SalesDoc doc{.type = DocType::invoice};
  doc.number = "VORSCHAU";
  doc.buyerName = "Stadt Musterstadt";
  doc.buyerExtra = "z. Hd. Frau Beispiel";
  doc.buyerStreet = "Rathausplatz 1";
  doc.buyerPostcode = "12345";
  doc.buyerCity = "Musterstadt";
  doc.deliveryDate = now;
  doc.headText =
      "Sehr geehrte Damen und Herren,\nfür unsere Leistungen erlauben wir uns zu berechnen:";
  doc.footText = "Vielen Dank für den Auftrag.";
  for (int i = 1; i <= 30; ++i) {
    char oz[16];
    std::snprintf(oz, sizeof oz, "01.%04d", i);
    DocLine line;
    line.oz = oz;
    line.name = "Beispielposition " + std::to_string(i);
    line.unitCode = "MTR";
    line.taxKey = i == 30 ? TaxKey::reduced7 : TaxKey::standard19;
    line.quantity = i;
    line.price = Decimal::parse("12.50");
    line.discountPercent = 0;
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::string previewLayout(const CompanySettings& settings, const LocalDateTime& now) {
  // A copy through JSON: nothing of the preview reaches the edited settings.
  CompanySettings copy = CompanySettings::fromJson(settings.toJson());
  if (copy.name.empty()) copy.name = "Muster GmbH";
  const Books books(std::move(copy));
  return DocumentRenderer(books, Resources::pdf()).pdf(layoutSampleInvoice(now));
}

void LayoutEditor::setSettingsModel(SettingsModel* settings) {
  if (settings == settings_) return;
  // The former model must be let go first, or its edits would still raise changed() here.
  if (watch_) disconnect(watch_);
  settings_ = settings;
  if (settings) watch_ = connect(settings, &SettingsModel::changed, this, &LayoutEditor::changed);
  emit changed();
}

// Without a model, reads show a default layout while set() drops writes.
const PdfLayout& LayoutEditor::current() const {
  static const PdfLayout fallback;
  return settings_ ? settings_->copy().layout : fallback;
}

QVariantMap LayoutEditor::layout() const {
  const PdfLayout& l = current();
  QVariantMap out;
  // Twelve significant digits without trailing zeros: 12.5 gives "12.5" and 20.0 gives "20". The
  // decimal sign is a point in any locale, which setMeasure() reads back.
  for (const Measure& m : kMeasures) out.insert(m.key, QString::number(l.*m.field, 'g', 12));
  for (const Flag& f : kLayoutFlags) out.insert(f.key, l.*f.field);
  PdfLayout copy = l;
  for (const char* key : {"style", "font", "logoPosition", "taxColumn", "footer"})
    withChoice(key, copy, [&](const auto& table, auto& value) {
      // The enum's name goes out, not its label; setChoice() compares with the same name.
      out.insert(key, qstr(enumName(table, value)));
      return true;
    });
  out.insert("accentColor", colourText(l.accentColor));
  return out;
}

bool LayoutEditor::hasLogo() const { return settings_ && settings_->copy().logoBase64.has_value(); }

bool LayoutEditor::hasLetterhead() const { return current().letterhead.has_value(); }

QByteArray LayoutEditor::letterheadBytes() const {
  const auto& lh = current().letterhead;
  // The QByteArray holds its own copy of the bytes, so it outlives a later change of the
  // letterhead.
  return lh ? QByteArray(reinterpret_cast<const char*>(lh->data()),
                         static_cast<qsizetype>(lh->size()))
            : QByteArray();
}

QVariantList LayoutEditor::swatches() const {
  QVariantList out;
  for (const LayoutSwatch& s : kSwatches)
    out.push_back(QVariantMap{{"name", QString::fromUtf8(s.name)}, {"colour", colourText(s.argb)}});
  return out;
}

// Each entry's value is what setChoice() expects, and its label is the text to show. An unknown
// key gives an empty list.
QVariantList LayoutEditor::options(const QString& key) const {
  QVariantList out;
  PdfLayout copy = current();
  withChoice(key, copy, [&](const auto& table, auto&) {
    for (const auto& e : table)
      out.push_back(QVariantMap{{"value", qstr(e.name)}, {"label", qstr(e.label)}});
    return true;
  });
  return out;
}

void LayoutEditor::set(const PdfLayout& layout) {
  if (!settings_) return;
  // Clamping the whole layout here spares the setters any range checks of their own.
  const PdfLayout next = layout.clamped();
  settings_->edit([&](CompanySettings& c) { c.layout = next; });
  emit changed();
}

void LayoutEditor::setChoice(const QString& key, const QString& value) {
  PdfLayout next = current();
  // Works on a copy and stores it only after a match, so an unknown key or value leaves the
  // settings untouched.
  const bool found = withChoice(key, next, [&](const auto& table, auto& field) {
    for (const auto& e : table)
      if (qstr(e.name) == value) {
        field = e.value;
        return true;
      }
    return false;
  });
  if (found) set(next);
}

void LayoutEditor::setFlag(const QString& key, bool on) {
  for (const Flag& f : kLayoutFlags)
    if (key == f.key) {
      // Starts from the stored layout, so the other fields keep their values. A key that is not in
      // the table does nothing.
      PdfLayout next = current();
      next.*f.field = on;
      return set(next);
    }
}

void LayoutEditor::setMeasure(const QString& key, const QString& value) {
  bool ok = false;
  const double number = value.trimmed().toDouble(&ok);
  if (!ok) return;  // no number: the field shows the stored measure again
  for (const Measure& m : kMeasures)
    if (key == m.key) {
      PdfLayout next = current();
      next.*m.field = number;
      set(next);
      // The field shows the clamped value even when it did not change.
      emit changed();
      return;
    }
}

void LayoutEditor::setAccent(const QString& colour) {
  // The match is on the exact text from colourText(), in lower case and without alpha. The stored
  // value comes from the table, so "#1f5f8b" goes back as 0xFF1F5F8B.
  for (const LayoutSwatch& s : kSwatches)
    if (colourText(s.argb) == colour) {
      PdfLayout next = current();
      next.accentColor = s.argb;
      return set(next);
    }
}

void LayoutEditor::classicPreset() { set(current().withClassicPreset()); }

// Replaces the whole layout, so a chosen letterhead is not carried over.
void LayoutEditor::reset() { set(PdfLayout{}); }

void LayoutEditor::toast(const std::string& message, bool error) {
  if (context_) context_->toast(qstr(message), error);
}

// Takes a PDF's first page or a picture as the letterhead. The checks run in order of cost: the
// size is known before a byte is read, and the content is judged before anything is stored. Each
// failure ends in a message and leaves the layout as it was.
void LayoutEditor::chooseLetterhead(const QUrl& file) {
  if (file.isEmpty()) return;  // nothing chosen
  namespace fs = std::filesystem;
  const fs::path path = file.toLocalFile().toStdString();
  std::error_code ec;
  // With an error code file_size() does not throw, but its result means nothing on failure, so ec
  // is tested before the size is compared.
  const auto size = fs::file_size(path, ec);
  if (!file.isLocalFile() || ec)
    return toast("Briefpapier: Die Datei lässt sich nicht lesen.", true);
  // The limit is 25 · 1024 · 1024 bytes; a file of exactly that size still passes.
  if (size > kMaxLetterheadBytes)
    return toast("Briefpapier: Die Datei ist größer als 25 MB.", true);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // A file that could not be opened has only its fail bit set, so neither good() nor eof() holds.
  if (!in.good() && !in.eof()) return toast("Briefpapier: Die Datei lässt sich nicht lesen.", true);

  PdfLayout next = current();
  // The content decides, not the name: a PDF with another ending is still taken as one.
  if (DatevUpload::isPdf(bytes)) {
    const std::optional<std::string> png = letterheadFromPdf(bytes);
    if (!png)
      return toast("Das PDF ließ sich nicht lesen. Bitte ein anderes PDF oder ein Bild wählen.",
                   true);
    next.letterhead = Bytes(png->begin(), png->end());
    set(next);
    return toast("Erste Seite des PDFs als Briefpapier übernommen (300 dpi).", false);
  }
  // Only a picture the renderer can draw is kept.
  QImage image;
  if (!image.loadFromData(QByteArray::fromStdString(bytes))) {
    // A file named as a PDF is told as what it is not.
    if (file.fileName().endsWith(".pdf", Qt::CaseInsensitive))
      return toast("Briefpapier: Die Datei ist kein PDF.", true);
    return toast("Briefpapier: nur PDF, PNG oder JPG.", true);
  }
  // The file's own bytes are kept; decoding them served only as the test.
  next.letterhead = Bytes(bytes.begin(), bytes.end());
  set(next);
}

void LayoutEditor::clearLetterhead() {
  PdfLayout next = current();
  next.letterhead = std::nullopt;
  set(next);
}

PdfJob* LayoutEditor::preview() {
  if (!settings_) return nullptr;
  // The settings as they are now; later edits go to the next preview.
  auto* job = new PdfJob([settings = settings_->copy(), now = LocalDateTime::now()] {
    return previewLayout(settings, now);
  });
  // As a child of the editor the job is deleted with it at the latest.
  job->setParent(this);
  return job;
}

}  // namespace korvane::ui
