#pragma once

// The MPEL list as a PDF in A4 landscape: the list's facts and the column
// heads on every page, the positions grouped by category with group sums,
// the grand totals, three signature fields and a legend of the columns.

#include <string>

#include "core/src/base/dates.h"
#include "core/src/measure/mpel.h"
#include "core/src/model/company_settings.h"
#include "core/src/render/pdf_invoice.h"

namespace korvane {

// The PDF bytes. A logo that cannot be read gives way to the firm's name; a failure of the
// PDF layer (StateError) is passed on.
std::string mpelListPdf(const MpelList& list, const CompanySettings& company,
                        const PdfResources& resources,
                        const LocalDateTime& renderedAt = LocalDateTime::now());

}  // namespace korvane
