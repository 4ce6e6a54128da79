#pragma once

// What the measurement sheet PDF and the MPEL list PDF share: the faces of the PDF
// resources, the firm's logo and the date-time texts.

#include <fmt/format.h>

#include <string>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "core/src/model/company_settings.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_invoice.h"

namespace korvane::measure_pdf {

// The regular and the semibold text face.
inline pdf::Fonts fontsOf(const PdfResources& r) { return {r.interRegular, r.interSemiBold, {}}; }

// The firm's logo, or null when there is none or it cannot be read (broken Base64, no
// picture, too large).
inline pdf::ImagePtr logoOf(const CompanySettings& company) {
  if (!company.logoBase64 || company.logoBase64->empty()) return nullptr;
  try {
    Bytes bytes = base64Decode(*company.logoBase64);
    return pdf::Image::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const FormatError&) {
    return nullptr;
  }
}

inline LocalDateTime localOf(const LocalDateTime& t) { return t.isUtc() ? t.toLocal() : t; }

// 03.03.2024 07:05
inline std::string dateTimeDe(const LocalDateTime& t) {
  const LocalDateTime l = localOf(t);
  return fmt::format("{:02d}.{:02d}.{} {:02d}:{:02d}", l.date().day, l.date().month, l.date().year,
                     l.hour(), l.minute());
}

}  // namespace korvane::measure_pdf
