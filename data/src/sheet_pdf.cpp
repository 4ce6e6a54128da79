/*
 * Makes a sheet's PDF in two steps: gathering copies what is needed out of the store, and
 * rendering works from that copy alone. The report holds pointers into the gathered input, so that
 * object stays in one place behind a shared pointer. Pictures are matched to the sheet by
 * attachment id.
 */
#include "data/src/sheet_pdf.h"

#include "core/src/base/errors.h"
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

std::shared_ptr<const SheetPdfInput> gatherSheetPdf(Store& store, const Project& project,
                                                    const MeasurementSheet& sheet) {
  auto in = std::make_shared<SheetPdfInput>(project, store.company());
  in->sheetId = sheet.id;
  in->clientName = sheetClientName(store, project);
  // Looked up in the copied project, so that the report refers to the copy and not to the caller's
  // sheet, which may change or vanish before rendering.
  const MeasurementSheet* own = in->project.sheetOf(sheet.id);
  if (!own) throw StateError("Aufmaßblatt nicht gefunden");
  Books& books = store.books();
  in->report = MeasurementSheets::sheetReport(books, in->project, *own, books.documents());
  // Only the invoice of all documents goes along, so nothing else is copied.
  if (in->report.invoice) {
    // The report's pointer still leads into the books here; the invoice is copied first, then the
    // pointer is moved to the copy.
    in->invoice = *in->report.invoice;
    in->report.invoice = &*in->invoice;
  }
  for (const SheetPhoto& photo : own->photos)
    if (auto bytes = store.sheetFile(photo.attachmentId))
      in->files[photo.attachmentId] = std::move(*bytes);
  for (const SheetPlan& plan : own->plans)
    if (auto bytes = store.sheetFile(plan.attachmentId))
      in->files[plan.attachmentId] = std::move(*bytes);
  return in;
}

std::string makeSheetPdf(const SheetPdfInput& in) {
  const MeasurementSheet* sheet = in.report.sheet;
  auto file = [&](const std::string& id) -> const std::string* {
    auto it = in.files.find(id);
    return it == in.files.end() ? nullptr : &it->second;
  };
  SheetPictures photos;
  for (const SheetPhoto& photo : sheet->photos) {
    const std::string* bytes = file(photo.attachmentId);
    if (!bytes) continue;
    // A photo that cannot be converted goes in with its original bytes, whereas a plan without a
    // picture is left out below.
    photos[photo.attachmentId] = toJpeg(*bytes, 1400, 80).value_or(*bytes);
  }
  SheetPictures plans;
  for (const SheetPlan& plan : sheet->plans) {
    const std::string* bytes = file(plan.attachmentId);
    if (!bytes) continue;
    const auto page = planImage(*bytes, static_cast<int>(plan.page));
    if (!page) continue;
    if (auto jpeg = toJpeg(page->image, 2600, 90))
      plans[plan.attachmentId + "#" + std::to_string(plan.page)] = std::move(*jpeg);
  }
  // Fonts and colour profile are read once.
  static const PdfResources resources = PdfResources::load();
  return measurementSheetPdf(in.project, in.report, in.company, resources, in.clientName, photos,
                             plans);
}

std::string buildSheetPdf(Store& store, const Project& project, const MeasurementSheet& sheet) {
  // The temporary shared pointer lives until the call returns, so the reference stays valid. Both
  // steps run on the calling thread.
  return makeSheetPdf(*gatherSheetPdf(store, project, sheet));
}

// Sheet "3" of project "P 12" gives "Aufmassblatt_3_P_12". The prefix is spelt with "ss" because
// an "ß" would become "_".
std::string sheetFileName(const Project& project, const MeasurementSheet& sheet) {
  return fileNamePart("Aufmassblatt_" + sheet.number + "_" +
                      (project.number.empty() ? project.name : project.number));
}

}  // namespace korvane
