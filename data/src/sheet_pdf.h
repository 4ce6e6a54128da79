#pragma once

// The PDF of one measurement sheet with its photos and plan pictures, as the
// sheet page, the invoice-from-sheets dialog and the local API make it.
// Writes nothing.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/measure/measurement_sheet.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

class Store;
struct Project;
struct MeasurementSheet;

// The customer's name as the sheet prints it: "(ohne Namen)" for a contact
// without name, empty without contact.
std::string sheetClientName(const Store& store, const Project& project);

// Photos reduced to 1400 pixels (quality 80), plan pages rendered with
// their marks and reduced to 2600 pixels (quality 90). A missing file or a
// picture that cannot be read never fails the PDF; layout errors do.
std::string buildSheetPdf(Store& store, const Project& project, const MeasurementSheet& sheet);

// The same in two steps, so a screen never waits for the pictures: what the
// PDF needs of the repository, read on its thread, and the PDF made from that
// alone on any thread.
struct SheetPdfInput {
  Project project;
  std::string sheetId;
  std::optional<SalesDoc> invoice;
  SheetReport report;  // points into `project` and `invoice`
  CompanySettings company;
  std::string clientName;
  std::map<std::string, std::string> files;  // stored bytes by attachment id
  SheetPdfInput(Project p, CompanySettings c) : project(std::move(p)), company(std::move(c)) {}
  SheetPdfInput(const SheetPdfInput&) = delete;
  SheetPdfInput& operator=(const SheetPdfInput&) = delete;
};
std::shared_ptr<const SheetPdfInput> gatherSheetPdf(Store& store, const Project& project,
                                                    const MeasurementSheet& sheet);
std::string makeSheetPdf(const SheetPdfInput& input);

// "Aufmassblatt_", the sheet's number, "_" and the project's number (its
// name without one), every run of other characters than A-Z, a-z, 0-9, "_"
// and "-" made one "_"; callers append the extension.
std::string sheetFileName(const Project& project, const MeasurementSheet& sheet);

}  // namespace korvane
