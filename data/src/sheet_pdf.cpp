#include "data/src/sheet_pdf.h"

#include "core/src/base/text.h"
#include "core/src/measure/measurement_sheet.h"
#include "core/src/measure/pdf_measurement.h"
#include "data/src/image_tools.h"
#include "data/src/plan_render.h"
#include "data/src/store.h"

namespace korvane {

std::string sheetClientName(const Store& store, const Project& project) {
  const ContactRecord* c = store.contact(project.contactId);
  if (!c) return "";
  return c->name.empty() ? "(ohne Namen)" : c->name;
}

std::string buildSheetPdf(Store& store, const Project& project, const MeasurementSheet& sheet) {
  SheetPictures photos;
  for (const SheetPhoto& photo : sheet.photos) {
    const auto bytes = store.sheetFile(photo.attachmentId);
    if (!bytes) continue;
    photos[photo.attachmentId] = toJpeg(*bytes, 1400, 80).value_or(*bytes);
  }
  SheetPictures plans;
  for (const SheetPlan& plan : sheet.plans) {
    const auto bytes = store.sheetFile(plan.attachmentId);
    if (!bytes) continue;
    const auto page = planImage(*bytes, static_cast<int>(plan.page));
    if (!page) continue;
    if (auto jpeg = toJpeg(page->image, 2600, 90))
      plans[plan.attachmentId + "#" + std::to_string(plan.page)] = std::move(*jpeg);
  }
  Books& books = store.books();
  const SheetReport report =
      MeasurementSheets::sheetReport(books, project, sheet, books.documents());
  // Fonts and colour profile are read once.
  static const PdfResources resources = PdfResources::load();
  return measurementSheetPdf(project, report, store.company(), resources,
                             sheetClientName(store, project), photos, plans);
}

std::string sheetFileName(const Project& project, const MeasurementSheet& sheet) {
  return fileNamePart("Aufmassblatt_" + sheet.number + "_" +
                      (project.number.empty() ? project.name : project.number));
}

}  // namespace korvane
