#include "core/src/datev/datev_upload.h"

#include <cairo.h>
#include <fmt/format.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <unordered_map>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/einvoice/einvoice_reader.h"
#include "core/src/render/pdfa.h"

namespace korvane {

namespace {

constexpr double kA4W = 595.28;
constexpr double kA4H = 841.89;

bool startsWith(std::string_view bytes, std::string_view head, std::size_t minSize) {
  return bytes.size() > minSize && bytes.substr(0, head.size()) == head;
}

const std::string& srgbProfile() {
  static const std::string profile = pdf::readSrgbProfile();
  return profile;
}

// A picture as a PDF image: its dictionary entries and stream, and the soft
// mask of a PNG with transparency.
struct PdfImage {
  int width = 0, height = 0;
  std::string dictionary{};  // /ColorSpace, /Filter and the like
  std::string data{};
  std::string alpha{};  // deflated 8-bit mask, empty for none
};

std::string deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK)
    throw StateError("Das Bild konnte nicht gepackt werden.");
  out.resize(size);
  return out;
}

// Width, height and colour space from the header; the bytes stay as they are.
std::optional<PdfImage> jpegImage(std::string_view bytes) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return std::nullopt;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  const int rc =
      tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &colorspace);
  tjDestroy(tj);
  if (rc != 0 || w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > pdf::kMaxImagePixels)
    return std::nullopt;
  PdfImage img{.width = w, .height = h, .data = std::string(bytes)};
  if (colorspace == TJCS_GRAY)
    img.dictionary = "/ColorSpace /DeviceGray";
  else if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
    // Adobe writes CMYK JPEGs inverted.
    img.dictionary = "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
  else
    img.dictionary = "/ColorSpace /DeviceRGB";
  img.dictionary += " /Filter /DCTDecode";
  return img;
}

std::optional<PdfImage> pngImage(std::string_view bytes) {
  pdf::ImagePtr decoded = pdf::Image::decode(bytes);
  if (!decoded) return std::nullopt;
  cairo_surface_t* s = decoded->surface();
  cairo_surface_flush(s);
  const int w = decoded->width(), h = decoded->height();
  const int stride = cairo_image_surface_get_stride(s);
  const bool withAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::string rgb(static_cast<std::size_t>(w) * h * 3, '\0');
  std::string alpha(withAlpha ? static_cast<std::size_t>(w) * h : 0, '\0');
  bool translucent = false;
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      std::uint32_t a = withAlpha ? p >> 24 : 255, r = p >> 16 & 0xFF, g = p >> 8 & 0xFF,
                    b = p & 0xFF;
      if (a != 255) {
        translucent = true;
        // cairo premultiplies the colour by alpha.
        if (a != 0) r = r * 255 / a, g = g * 255 / a, b = b * 255 / a;
      }
      rgb[i * 3] = static_cast<char>(r);
      rgb[i * 3 + 1] = static_cast<char>(g);
      rgb[i * 3 + 2] = static_cast<char>(b);
      if (withAlpha) alpha[i] = static_cast<char>(a);
    }
  }
  PdfImage img{.width = w,
               .height = h,
               .dictionary = "/ColorSpace /DeviceRGB /Filter /FlateDecode",
               .data = deflate(rgb)};
  if (translucent) img.alpha = deflate(alpha);
  return img;
}

// One A4 page with the picture centred inside margins of 18 points.
std::string singleImagePdf(const PdfImage& img) {
  constexpr double kMargin = 18;
  const double scale =
      std::min((kA4W - 2 * kMargin) / img.width, (kA4H - 2 * kMargin) / img.height);
  const double w = img.width * scale, h = img.height * scale;
  const std::string content = fmt::format("q {:.4f} 0 0 {:.4f} {:.4f} {:.4f} cm /Im0 Do Q\n", w, h,
                                          (kA4W - w) / 2, (kA4H - h) / 2);

  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body, const std::string& stream = {},
                    bool withStream = false) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n", offsets.size());
    out += body;
    if (withStream) {
      out += "\nstream\n";
      out += stream;
      out += "\nendstream";
    }
    out += "\nendobj\n";
  };
  const bool mask = !img.alpha.empty();
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject "
                  "<< /Im0 5 0 R >> >> /Contents 4 0 R >>",
                  kA4W, kA4H));
  object(fmt::format("<< /Length {} >>", content.size()), content, true);
  object(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /BitsPerComponent 8 "
                     "{}{} /Length {} >>",
                     img.width, img.height, img.dictionary, mask ? " /SMask 7 0 R" : "",
                     img.data.size()),
         img.data, true);
  object("<< /Producer (Korvane) /Creator (Korvane) >>");
  if (mask)
    object(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /BitsPerComponent "
                       "8 /ColorSpace /DeviceGray /Filter /FlateDecode /Length {} >>",
                       img.width, img.height, img.alpha.size()),
           img.alpha, true);
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  for (std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 6 0 R >>\nstartxref\n{}\n%%EOF\n",
                     offsets.size() + 1, xref);
  return out;
}

std::string d(const std::optional<Date>& date) { return date ? dateDe(*date) : "-"; }

const pdf::Color kGrey = pdf::Color::rgb(0x616161);

// What the generated PDFs share: producer "Korvane" and fonts embedded.
std::string finish(const std::string& cairoPdf, std::string title,
                   std::vector<pdf::EmbeddedFile> files = {}) {
  pdf::PdfaOptions options;
  options.info.title = std::move(title);
  options.info.created = LocalDateTime::now();
  options.iccProfile = srgbProfile();
  options.files = std::move(files);
  return pdf::toPdfA3b(cairoPdf, options);
}

}  // namespace

bool DatevUpload::isTiff(std::string_view b) {
  return startsWith(b, std::string_view("II*\0", 4), 4) ||
         startsWith(b, std::string_view("MM\0*", 4), 4);
}

bool DatevUpload::isJpeg(std::string_view b) { return startsWith(b, "\xFF\xD8\xFF", 3); }

bool DatevUpload::isPng(std::string_view b) { return startsWith(b, "\x89PNG", 8); }

bool DatevUpload::isXml(std::string_view b) {
  std::string head = lenientUtf8(b.substr(0, std::min<std::size_t>(b.size(), 400)));
  if (const auto bom = head.find("\xEF\xBB\xBF"); bom != std::string::npos) head.erase(bom, 3);
  const std::string_view rest = trimSpace(head);
  return !rest.empty() && rest.front() == '<';
}

std::string DatevUpload::safeName(std::string_view name, std::string_view extension) {
  std::string cleaned;
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Char c = decodeUtf8At(name, i);
    const bool forbidden =
        c.cp < 0x20 ||
        (c.cp < 0x80 &&
         std::string_view("\\/:*?\"<>|").find(static_cast<char>(c.cp)) != std::string_view::npos);
    if (forbidden)
      cleaned += '_';
    else
      appendUtf8(cleaned, c.cp);
    i += c.len;
  }
  std::string base(trimSpace(cleaned));
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string joined;
  bool inSpace = false;
  for (std::size_t i = 0; i < base.size();) {
    if (const std::size_t n = spaceAt(base, i)) {
      if (!inSpace) joined += '_';
      inSpace = true;
      i += n;
      continue;
    }
    inSpace = false;
    joined += base[i++];
  }
  if (joined.empty()) joined = "Beleg";
  return cutChars(joined, 80) + "." + std::string(extension);
}

std::optional<std::pair<std::string, std::string>> DatevUpload::convert(std::string_view name,
                                                                        std::string_view bytes,
                                                                        const pdf::Fonts& theme) {
  using Result = std::pair<std::string, std::string>;
  if (isPdf(bytes)) return Result{safeName(name, "pdf"), std::string(bytes)};
  if (isTiff(bytes)) return Result{safeName(name, "tif"), std::string(bytes)};
  if (isJpeg(bytes) || isPng(bytes)) {
    std::optional<std::string> pdf = imagePdf(bytes);
    if (!pdf) return std::nullopt;
    return Result{safeName(name, "pdf"), std::move(*pdf)};
  }
  if (isXml(bytes)) {
    ReceivedInvoice invoice;
    try {
      invoice = EInvoiceReader().read(lenientUtf8(bytes));
    } catch (const FormatError&) {
      return std::nullopt;
    }
    return Result{safeName(name, "pdf"), eInvoicePdf(invoice, bytes, safeName(name, "xml"), theme)};
  }
  return std::nullopt;
}

std::optional<std::string> DatevUpload::imagePdf(std::string_view bytes) {
  std::optional<PdfImage> img;
  if (isJpeg(bytes))
    img = jpegImage(bytes);
  else if (isPng(bytes))
    img = pngImage(bytes);
  if (!img) return std::nullopt;
  return singleImagePdf(*img);
}

std::string DatevUpload::eInvoicePdf(const ReceivedInvoice& inv, std::string_view xmlBytes,
                                     const std::string& xmlName, const pdf::Fonts& theme) {
  using namespace pdf;
  Document doc(theme, {.margins = Insets::all(40)});
  doc.add(text(inv.isCreditNote ? "Gutschrift (E-Rechnung)" : "Rechnung (E-Rechnung)",
               {.size = 16, .bold = true}));
  doc.add(spacer(4));
  doc.add(
      text("Sichtbeleg aus der empfangenen " +
               std::string(inv.syntax == "CII" ? "XRechnung/ZUGFeRD (CII)" : "XRechnung (UBL)") +
               ". Maßgeblich ist die eingebettete XML-Datei " + xmlName + ".",
           {.size = 8, .color = kGrey}));
  doc.add(spacer(14));

  Table facts{.columns = {{.width = 130}, {}}, .style = {.cellPadding = {2, 0, 2, 0}}};
  auto fact = [&](const char* label, std::string value) {
    facts.rows.push_back({text(label, {.size = 8, .color = kGrey}), text(std::move(value))});
  };
  fact("Rechnungssteller", inv.sellerName);
  fact("USt-IdNr.",
       inv.sellerVatId && !inv.sellerVatId->empty() ? *inv.sellerVatId : std::string("-"));
  fact("Rechnungsnummer", inv.number);
  fact("Rechnungsdatum", d(inv.issueDate));
  fact("Fällig", d(inv.dueDate));
  if (inv.iban && !inv.iban->empty()) fact("IBAN", *inv.iban);
  if (inv.paymentReference && !inv.paymentReference->empty())
    fact("Verwendungszweck", *inv.paymentReference);
  if (inv.isReverseCharge)
    fact("Steuer", "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
  doc.add(table(std::move(facts)));

  if (!inv.lines.empty()) {
    doc.add(spacer(14));
    const TextStyle head{.size = 9, .bold = true};
    const TextStyle headRight{.size = 9, .bold = true, .align = Align::right};
    Table lines{
        .columns = {{}, {.width = 60}, {.width = 80}},
        .header = {text("Bezeichnung", head), text("Menge", headRight), text("Netto", headRight)}};
    for (const ReceivedLine& l : inv.lines)
      lines.rows.push_back({text(l.name, {.size = 9}),
                            text(fmtDe(l.quantity), {.size = 9, .align = Align::right}),
                            text(eur(l.netAmount), {.size = 9, .align = Align::right})});
    doc.add(table(std::move(lines)));
  }
  doc.add(spacer(14));
  for (const ReceivedTax& t : inv.taxes)
    doc.add(text("Netto " + eur(t.basis) + ", USt " + fmtDe(t.rate) + " %: " + eur(t.amount),
                 {.size = 10, .align = Align::right}));
  doc.add(text("Gesamt " + eur(inv.grossTotal), {.size = 11, .bold = true, .align = Align::right}));
  if (inv.payableAmount != inv.grossTotal)
    doc.add(text("Zahlbetrag " + eur(inv.payableAmount), {.size = 10, .align = Align::right}));

  return finish(doc.renderPdf({.title = inv.number}), inv.number,
                {EmbeddedFile{.name = xmlName,
                              .mimeType = "text/xml",
                              .relationship = "Source",
                              .description = "Empfangene E-Rechnung",
                              .data = lenientUtf8(xmlBytes)}});
}

std::string DatevUpload::testPdf(std::string_view firmName, const LocalDateTime& time,
                                 const pdf::Fonts& theme) {
  using namespace pdf;
  Document doc(theme, {.margins = Insets::all(56)});
  doc.add(text("TEST - bitte löschen", {.size = 28, .bold = true}));
  doc.add(spacer(16));
  doc.add(text("Testbeleg aus Korvane für DATEV Upload Mail."));
  doc.add(text("Firma: " + std::string(firmName)));
  doc.add(text(
      fmt::format("Gesendet: {} {:02}:{:02}", dateDe(time.date()), time.hour(), time.minute())));
  doc.add(spacer(8));
  doc.add(text("Kein Geschäftsvorfall, kein Betrag. Nicht buchen."));
  return finish(doc.renderPdf({.title = "Testbeleg"}), "Testbeleg");
}

std::optional<std::string> DatevUpload::checkAddress(std::string_view address) {
  const std::string a(trimSpace(address));
  if (a.empty()) return std::nullopt;
  const std::size_t at = a.find('@');
  bool ok = at != std::string::npos && at > 0;
  for (std::size_t i = 0; ok && i < at; ++i) ok = spaceAt(a, i) == 0;
  ok = ok && lowerText(std::string_view(a).substr(at + 1)) == kDomain;
  if (ok) return std::nullopt;
  return "Keine Zieladresse von DATEV Upload Mail (…@" + std::string(kDomain) + ").";
}

DatevUploadBatches datevUploadBatches(std::vector<DatevUploadItem> items) {
  DatevUploadBatches out;
  std::vector<DatevUploadItem> open;
  std::size_t sum = 0;
  for (DatevUploadItem& item : items) {
    const std::size_t size = item.bytes.size();
    if (size > DatevUpload::kMaxMailBytes) {
      out.tooLarge.push_back(std::move(item));
      continue;
    }
    if (!open.empty() &&
        (open.size() >= DatevUpload::kMaxAttachments || sum + size > DatevUpload::kMaxMailBytes)) {
      out.batches.push_back(std::move(open));
      open.clear();
      sum = 0;
    }
    open.push_back(std::move(item));
    sum += size;
  }
  if (!open.empty()) out.batches.push_back(std::move(open));
  return out;
}

std::vector<std::string> datevUniqueNames(const std::vector<std::string>& names) {
  std::unordered_map<std::string, int> seen;
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const int n = ++seen[lowerText(name)];
    if (n == 1) {
      out.push_back(name);
      continue;
    }
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
      out.push_back(name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot));
    else
      out.push_back(name + "_" + std::to_string(n));
  }
  return out;
}

}  // namespace korvane
