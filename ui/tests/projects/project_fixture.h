#pragma once

// A firm with projects for the view-model tests of the project screens:
// positions, measurements, sheets and the documents billed from them, and
// the project page's model over the repository.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/src/sales/books.h"
#include "data/src/store.h"
#include "ui/projects/projects.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/documents/doc_view_fixture.h"

namespace korvane::testing {

// The project helpers over a firm fixture: DocScreens for view models,
// DocViewScreens for screens in a window.
template <class Firm>
class ProjectFirm : public Firm {
 protected:
  using Firm::customer;
  using Firm::draft;
  using Firm::store;

  // A stored project with these positions (OZ, quantity, unit price).
  Project& project(const std::vector<ProjectPosition>& positions = defaultPositions(),
                   const std::string& name = "Halle Süd") {
    Project p;
    p.name = name;
    p.positions = positions;
    return store().saveProject(p, "angelegt");
  }
  static std::vector<ProjectPosition> defaultPositions() {
    return {
        {.oz = "01.0010",
         .shortText = "Mauerwerk KS 24 cm",
         .unit = "m2",
         .quantity = 100,
         .unitPrice = 50},
        {.oz = "01.0020",
         .shortText = "Putz innen",
         .unit = "m2",
         .quantity = 200,
         .unitPrice = 20},
        {.oz = "02.0010", .shortText = "Estrich", .unit = "m2", .quantity = 80, .unitPrice = 0}};
  }
  // The project page's model, as the page makes it.
  std::unique_ptr<ui::ProjectPageModel> page(const std::string& projectId) {
    auto m = std::make_unique<ui::ProjectPageModel>();
    m->classBegin();
    m->setStoreContext(this->context.get());
    m->setProjectId(QString::fromStdString(projectId));
    m->componentComplete();
    return m;
  }
  // A part of the page (a tab, a card, a section) following it.
  template <class Part>
  static std::unique_ptr<Part> part(ui::ProjectPageModel* page) {
    auto m = std::make_unique<Part>();
    m->setProject(page);
    return m;
  }
  // A measurement of the first position and a draft invoice line of the second.
  void measuredAndInvoiced(const std::string& id, DocType type = DocType::invoice) {
    change(id, [](Project& p) { p.measurements.push_back(measured("01.0010", 3)); });
    SalesDoc d = draft(type);
    d.projectId = id;
    d.lines[0].oz = "01.0020";
    store().saveDoc(d);
  }
  // A stored copy of the project with `edit` applied.
  Project& change(const std::string& id, const std::function<void(Project&)>& edit) {
    Project copy = *store().project(id);
    edit(copy);
    return store().saveProject(copy, "geändert");
  }
  // A measurement of the OZ, on no sheet unless one is given.
  static MeasurementRecord measured(const std::string& oz, const Decimal& quantity,
                                    std::optional<std::string> sheet = std::nullopt) {
    return {.oz = oz, .quantity = quantity, .date = LocalDateTime::now(), .sheetId = sheet};
  }
  // A sheet of the project in that state, with one line of the OZ.
  std::string sheet(const std::string& projectId, const std::string& number, bool released,
                    const std::string& oz = "01.0010", const Decimal& quantity = 10) {
    std::string id;
    change(projectId, [&](Project& p) {
      MeasurementSheet s;
      s.number = number;
      s.status = released ? SheetStatus::released : SheetStatus::draft;
      id = s.id;
      p.sheets.push_back(s);
      p.measurements.push_back(measured(oz, quantity, id));
    });
    return id;
  }
  // A finalised partial (or final) invoice of the project's counting measurements.
  SalesDoc& bill(const std::string& projectId, bool isFinal = false) {
    ContactRecord& c = customer();
    change(projectId, [&](Project& p) { p.contactId = c.id; });
    SalesDoc d = store().books().billProject(*store().project(projectId), &c,
                                             store().books().documents(), {.isFinal = isFinal});
    store().books().applyContact(d, c);
    store().saveDoc(d);
    return store().finalizeDoc(d);
  }
  // A finalised document of the project of that type and net amount.
  SalesDoc& projectDoc(const std::string& projectId, DocType type, const Decimal& net) {
    SalesDoc d = draft(type);
    d.projectId = projectId;
    d.lines[0].quantity = 1;
    d.lines[0].price = net;
    store().saveDoc(d);
    return store().finalizeDoc(d);
  }
};

using ProjectScreens = ProjectFirm<DocScreens>;

}  // namespace korvane::testing
