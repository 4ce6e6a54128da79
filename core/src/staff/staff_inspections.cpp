#include "core/src/staff/staff_inspections.h"

#include <algorithm>
#include <limits>

#include "core/src/base/de_format.h"
#include "core/src/base/json_lenient.h"
#include "core/src/model/article.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/todos.h"
#include "core/src/sales/books.h"

namespace korvane {

std::vector<DueInspection> dueInspections(const std::vector<ContactRecord>& contacts,
                                          const Date& today) {
  const Date horizon = today.addDays(45);
  std::vector<DueInspection> out;
  for (const ContactRecord& c : contacts)
    for (const InspectionItem& item : c.inspections)
      if (auto next = item.nextDate(); next && !(horizon < *next))
        out.push_back({&c, &item, *next});
  std::stable_sort(out.begin(), out.end(),
                   [](const DueInspection& a, const DueInspection& b) { return a.next < b.next; });
  return out;
}

std::vector<Todo> inspectionTodos(const std::vector<ContactRecord>& contacts, const Date& today) {
  std::vector<const ContactRecord*> order;
  std::vector<std::vector<const DueInspection*>> groups;
  const std::vector<DueInspection> due = dueInspections(contacts, today);
  for (const DueInspection& d : due) {
    auto at = std::find(order.begin(), order.end(), d.contact);
    if (at == order.end()) {
      order.push_back(d.contact);
      groups.emplace_back();
      at = order.end() - 1;
    }
    groups[static_cast<std::size_t>(at - order.begin())].push_back(&d);
  }
  std::vector<Todo> out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const DueInspection& first = *groups[i].front();
    std::string what = groups[i].size() == 1 ? "Prüfung " + first.item->name
                                             : std::to_string(groups[i].size()) + " Prüfungen";
    Todo t;
    t.kind = TodoKind::inspectionDue;
    t.contact = *order[i];
    t.text = order[i]->displayName() + ": " + what + " " +
             (first.next < today ? "überfällig seit" : "fällig am") + " " + dateDe(first.next);
    out.push_back(std::move(t));
  }
  return out;
}

SalesDoc inspectionOffer(const Books& books, const ContactRecord& contact,
                         const std::vector<InspectionItem>& items,
                         const std::vector<Article>& articles) {
  SalesDoc doc;
  doc.type = DocType::offer;
  // The customer first: a contact's own tax key must not reach the lines.
  books.applyContact(doc, contact);
  std::vector<std::string> bases;
  for (const InspectionItem& i : items)
    if (std::find(bases.begin(), bases.end(), i.basis) == bases.end()) bases.push_back(i.basis);
  doc.subject = "Wiederkehrende Prüfung ";
  for (std::size_t i = 0; i < bases.size(); ++i) doc.subject += (i ? ", " : "") + bases[i];

  for (const InspectionItem& item : items) {
    const Article* article = nullptr;
    if (item.articleId)
      for (const Article& a : articles)
        if (a.id == *item.articleId) {
          article = &a;
          break;
        }
    std::string place = item.name + (item.location.empty() ? "" : ", " + item.location);
    std::vector<std::string> description;
    if (article) description.push_back(place);
    description.push_back("Prüfgrundlage: " + item.basis + ", Intervall " +
                          counted(item.intervalMonths, "Monat", "Monate"));
    if (item.lastDate)
      description.push_back("Letzte Prüfung: " + dateDe(*item.lastDate) +
                            ", fällig: " + dateDe(*item.nextDate()));
    DocLine line;
    line.kind = LineKind::item;
    line.oz = "";
    line.articleId = article ? std::optional<std::string>(article->id) : std::nullopt;
    line.name = article ? article->name : "Prüfung " + place;
    for (std::size_t i = 0; i < description.size(); ++i)
      line.description += (i ? "\n" : "") + description[i];
    line.quantity = item.quantity ? *item.quantity : Decimal(1);
    line.unitCode = article ? article->unitCode : "LS";
    line.price = article ? article->price : Decimal();
    line.taxKey = article ? article->taxKey : books.company.defaultTaxKey;
    line.discountPercent = 0;
    line.optional = false;
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

}  // namespace korvane
