#pragma once

// The PDF of one measurement sheet with its photos and plan pictures, as the
// sheet page, the invoice-from-sheets dialog and the local API make it.
// Writes nothing.

#include <string>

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

// "Aufmassblatt_", the sheet's number, "_" and the project's number (its
// name without one), every run of other characters than A-Z, a-z, 0-9, "_"
// and "-" made one "_"; callers append the extension.
std::string sheetFileName(const Project& project, const MeasurementSheet& sheet);

}  // namespace korvane
