#pragma once

// The measurement sheet ("Aufmaßblatt") as a PDF: the sheet's data, its
// lines by position with running totals, its net amount, the plans with
// their marks, the photos and the signature lines of both parties.

#include <map>
#include <string>

#include "core/src/base/dates.h"
#include "core/src/measure/measurement_sheet.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/project.h"
#include "core/src/render/pdf_invoice.h"

namespace korvane {

// Picture bytes by key: photos by attachment id, plan pages by attachment id, "#" and page.
using SheetPictures = std::map<std::string, std::string>;

// The PDF of the sheet. When rendering with pictures fails, it is rendered once more
// without them; a failure without pictures (StateError of the PDF layer) is passed on.
// A picture that cannot be read never fails the document: its text takes its place.
std::string measurementSheetPdf(const Project& project, const SheetReport& report,
                                const CompanySettings& settings, const PdfResources& resources,
                                const std::string& clientName, const SheetPictures& photos = {},
                                const SheetPictures& planImages = {},
                                const LocalDateTime& renderedAt = LocalDateTime::now());

// One rendering, without the retry.
std::string _sheetPdf(const Project& project, const SheetReport& report,
                      const CompanySettings& settings, const PdfResources& resources,
                      const std::string& clientName, const SheetPictures& photos = {},
                      const SheetPictures& planImages = {},
                      const LocalDateTime& renderedAt = LocalDateTime::now());

}  // namespace korvane
