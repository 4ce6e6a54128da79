#include "core/src/model/todos.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/src/base/de_format.h"
#include "core/src/base/parallel.h"

namespace korvane {
namespace {

// Every comparison below is between calendar days: times of day and
// daylight-saving changes play no part.

std::string levelName(std::int64_t level) {
  // Levels from 3 upwards share the last wording, so a fourth reminder is again a "letzte
  // Mahnung".
  if (level == 1) return "Zahlungserinnerung";
  if (level == 2) return "Mahnung";
  return "letzte Mahnung";
}

// The first element of each wanted identifier, found in one pass.
template <typename List, typename T = typename List::value_type>
std::unordered_map<std::string, const T*> firstById(const List& items,
                                                    const std::unordered_set<std::string>& ids) {
  std::unordered_map<std::string, const T*> out;
  if (ids.empty()) return out;
  // The map stores addresses of the list's own elements, so it is valid only while that list lives
  // and is not resized. A later element with the same identifier is ignored because emplace does
  // not overwrite.
  for (const T& item : items)
    if (ids.count(item.id)) out.emplace(item.id, &item);
  return out;
}

// Gives null both for an absent identifier and for one that matches nothing, so a task whose
// document is gone is treated like a task without one.
template <typename T>
const T* lookup(const std::unordered_map<std::string, const T*>& index,
                const std::optional<std::string>& id) {
  if (!id) return nullptr;
  auto it = index.find(*id);
  return it == index.end() ? nullptr : it->second;
}

// Gathers the identifiers the open tasks refer to before touching the documents and contacts, so
// each of those lists is walked at most once however many tasks there are.
void addManualTasks(std::vector<Todo>& out, const TodoBooks& books,
                    const std::vector<ManualTask>& tasks, const SalesDocs& docs,
                    const std::vector<ContactRecord>& contacts, const Date& today) {
  std::vector<const ManualTask*> open;
  std::unordered_set<std::string> docIds, contactIds;
  for (const ManualTask& t : tasks) {
    if (t.done) continue;
    open.push_back(&t);
    if (t.docId) docIds.insert(*t.docId);
    if (t.contactId) contactIds.insert(*t.contactId);
  }
  // Stands in for a missing due date so that undated tasks sort last; the stable sort keeps tasks
  // with equal dates in their stored order.
  const LocalDateTime never(Date{9999, 1, 1});
  std::stable_sort(open.begin(), open.end(), [&](const ManualTask* a, const ManualTask* b) {
    return a->due.value_or(never) < b->due.value_or(never);
  });
  auto docIndex = firstById(docs, docIds);
  auto contactIndex = firstById(contacts, contactIds);
  for (const ManualTask* t : open) {
    const SalesDoc* doc = lookup(docIndex, t->docId);
    const ContactRecord* contact = lookup(contactIndex, t->contactId);
    std::string text = t->title;
    // The document takes precedence in the text, but the contact is still attached to the entry
    // below when both are found.
    if (doc)
      text += " (" + doc->displayNumber() + " " + doc->buyerName + ")";
    else if (contact)
      text += " (" + contact->displayName() + ")";
    // A task due today still reads "bis"; "überfällig seit" starts the day after.
    if (t->due)
      text += (localDay(*t->due) < today ? ", überfällig seit " : ", bis ") + dateDe(*t->due);
    Todo todo;
    todo.task = *t;
    if (contact) todo.contact = *contact;
    todo.kind = TodoKind::manual;
    todo.text = std::move(text);
    if (doc) todo.doc = books.copyOf(*doc);
    out.push_back(std::move(todo));
  }
}

// A document that joins a reminder group, with the level it asks for.
struct Member {
  const SalesDoc* doc;
  std::int64_t level;
};

// The reminder group of one customer: its members are `count` elements of
// the joined list from `first` on, in list order.
struct ReminderGroup {
  std::size_t first = 0, count = 0;
  std::int64_t highestLevel = 0;
};

// Attaches the document through copyOf, so the entry does not depend on the caller's list after
// the call, and the books can let several entries share one copy.
Todo docEntry(const TodoBooks& books, TodoKind kind, std::string text, const SalesDoc& doc,
              std::optional<Decimal> amount = std::nullopt) {
  Todo t;
  t.kind = kind;
  t.text = std::move(text);
  t.doc = books.copyOf(doc);
  t.amount = std::move(amount);
  return t;
}

Todo textEntry(TodoKind kind, std::string text) {
  Todo t;
  t.kind = kind;
  t.text = std::move(text);
  return t;
}

// What one block of the documents adds: its own entries and the documents
// that join a reminder group, each in list order.
struct DocBlock {
  std::vector<Todo> entries;
  std::vector<Member> members;
};

// Handles the documents from `from` up to but not including `to`. It may run at the same time as
// other blocks, so it must write to nothing but `b`.
void addDocuments(DocBlock& b, const TodoBooks& books, const SalesDocs& docs,
                  std::size_t from, std::size_t to, const LocalDateTime& now) {
  const Date today = localDay(now);
  for (std::size_t i = from; i < to; ++i) {
    const SalesDoc& doc = docs[i];
    if (books.isOverdue(doc, now)) {
      // Only the latest reminder counts. If its deadline is the 10th, the document shows as
      // "gemahnt" up to and including the 10th and asks for the next level from the 11th; a
      // reminder without a deadline asks for the next level at once.
      const ReminderEntry* last = doc.reminders.empty() ? nullptr : &doc.reminders.back();
      if (!last || !last->dueDate || localDay(*last->dueDate) < today) {
        b.members.push_back({&doc, last ? last->level + 1 : std::int64_t{1}});
      } else {
        b.entries.push_back(docEntry(books, TodoKind::overdue,
                                     doc.displayNumber() + " " + doc.buyerName +
                                         ": gemahnt, Frist bis " + dateDe(*last->dueDate),
                                     doc, books.openOf(doc)));
      }
    }
    // Unlike offerExpired(), this also wants finalizedAt, so an offer that is not finalised can
    // count as expired there and still be absent from the list.
    if (doc.type == DocType::offer && doc.finalizedAt && doc.status == DocStatus::open &&
        doc.validUntil) {
      Date until = localDay(*doc.validUntil);
      std::string head = "Angebot " + doc.displayNumber() + " " + doc.buyerName;
      // With today the 1st, an offer valid until the 8th is seven days away and listed, one until
      // the 9th is not. An offer ending today is expiring, not expired.
      if (until < today)
        b.entries.push_back(docEntry(books, TodoKind::offerExpired,
                                     head + " abgelaufen am " + dateDe(*doc.validUntil), doc));
      else if (until.days() - today.days() <= 7)
        b.entries.push_back(docEntry(books, TodoKind::offerExpiring,
                                     head + " läuft am " + dateDe(*doc.validUntil) + " ab", doc));
    }
  }
}

Todo reminderEntry(const TodoBooks& books, const ReminderGroup& g,
                   const std::vector<const SalesDoc*>& grouped) {
  // The group's slice of `grouped`. It holds at least one document, because a group is created
  // only when its first member is met; the access to `first` below relies on that.
  const auto begin = grouped.begin() + static_cast<std::ptrdiff_t>(g.first);
  const auto end = begin + static_cast<std::ptrdiff_t>(g.count);
  Decimal amount;
  std::string numbers;
  for (auto it = begin; it != end; ++it) {
    amount += books.openOf(**it);
    if (!numbers.empty()) numbers += ", ";
    numbers += (*it)->displayNumber();
  }
  const SalesDoc& first = **begin;
  std::string text = g.count == 1
                         ? first.displayNumber() + " " + first.buyerName + ": " +
                               levelName(g.highestLevel) + " fällig"
                         : first.buyerName + ": " + levelName(g.highestLevel) + " für " +
                               std::to_string(g.count) + " Rechnungen fällig (" + numbers + ")";
  // The amount is the sum over the whole group, while the entry opens only the group's first
  // document.
  return docEntry(books, TodoKind::reminderDue, std::move(text), first, amount);
}

}  // namespace

bool operator==(const Todo& a, const Todo& b) {
  // Comparing the pointers first settles shared copies and two empty ones without a deep
  // comparison; one empty pointer against a filled one is unequal.
  const bool sameDoc = a.doc == b.doc || (a.doc && b.doc && *a.doc == *b.doc);
  return sameDoc && a.task == b.task && a.contact == b.contact && a.kind == b.kind &&
         a.text == b.text && a.amount == b.amount;
}

bool offerExpired(const SalesDoc& doc, const LocalDateTime& now) {
  return doc.type == DocType::offer && doc.status == DocStatus::open && doc.validUntil &&
         localDay(*doc.validUntil) < localDay(now);
}

std::vector<Todo> todos(const TodoBooks& books, const SalesDocs& docs,
                        const std::vector<RecurringPlan>& plans, std::int64_t unmatchedCount,
                        const LocalDateTime& now, const std::vector<ContactRecord>& contacts,
                        const std::vector<Expense>& expenses, const std::vector<Project>& projects,
                        const std::vector<ManualTask>& tasks) {
  const Date today = localDay(now);
  std::vector<Todo> out;

  addManualTasks(out, books, tasks, docs, contacts, today);

  // Overdue invoices and offers, and the documents that join reminder
  // groups, block by block; then the groups per customer in the order they
  // were first filled, each with its documents in list order.
  std::vector<DocBlock> blocks = partsOfBlocks<DocBlock>(
      docs.size(), [] { return DocBlock(); },
      [&](DocBlock& b, std::size_t from, std::size_t to) {
        addDocuments(b, books, docs, from, to, now);
      });
  std::size_t members = 0;
  // The merge runs on the calling thread after the scan, so the blocks need no lock for `out`. The
  // members are only counted here, to size the arrays below.
  for (DocBlock& b : blocks) {
    for (Todo& t : b.entries) out.push_back(std::move(t));
    members += b.members.size();
  }
  std::vector<ReminderGroup> groups;
  std::vector<std::uint32_t> groupOfMember;
  groupOfMember.reserve(members);
  {
    std::unordered_map<std::string_view, std::uint32_t> groupOf;  // keys live in `docs`
    for (const DocBlock& b : blocks)
      for (const Member& m : b.members) {
        const SalesDoc& doc = *m.doc;
        // Documents without a contact are grouped by the exact buyer name, so two spellings of one
        // name give two reminders.
        const std::string_view key = doc.contactId ? *doc.contactId : doc.buyerName;
        auto [it, fresh] = groupOf.try_emplace(key, static_cast<std::uint32_t>(groups.size()));
        if (fresh) groups.emplace_back();
        ReminderGroup& g = groups[it->second];
        ++g.count;
        // One reminder covers the whole group and uses the highest level any member asks for:
        // levels 1 and 3 together give "letzte Mahnung".
        g.highestLevel = std::max(g.highestLevel, m.level);
        groupOfMember.push_back(it->second);
      }
  }
  std::vector<const SalesDoc*> grouped(members);
  {
    std::size_t next = 0;
    // Running totals give each group its own range in one flat array. Members of customers A, B, A
    // give counts 2 and 1, so A starts at 0 and B at 2, and `grouped` becomes A, A, B.
    for (ReminderGroup& g : groups) {
      g.first = next;
      next += g.count;
    }
    std::vector<std::size_t> filled(groups.size());
    std::size_t j = 0;
    // Must walk the members in the same order as the grouping loop, because `j` pairs each one
    // with its entry in groupOfMember.
    for (const DocBlock& b : blocks)
      for (const Member& m : b.members) {
        const std::uint32_t k = groupOfMember[j++];
        grouped[groups[k].first + filled[k]++] = m.doc;
      }
  }
  // Sized in advance so that each worker writes only its own slots and the entries keep the order
  // of the groups.
  std::vector<Todo> reminders(groups.size());
  forBlocks(
      groups.size(), 256,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
          reminders[k] = reminderEntry(books, groups[k], grouped);
      },
      256);
  out.reserve(out.size() + reminders.size() + plans.size() + 2);
  for (Todo& t : reminders) out.push_back(std::move(t));

  for (const RecurringPlan& plan : plans)
    if (plan.isDue(now))
      out.push_back(textEntry(
          TodoKind::recurringDue,
          "Wiederkehrende Rechnung „" + plan.name + "“ fällig seit " + dateDe(plan.nextDate)));

  if (unmatchedCount > 0)
    out.push_back(textEntry(TodoKind::unmatchedBank,
                            counted(unmatchedCount, "Bankumsatz", "Bankumsätze") + " zuordnen"));

  if (auto warning = books.ownCertificateWarning(today))
    out.push_back(textEntry(TodoKind::exemptionCertificate, *warning));

  std::unordered_map<std::string, const ContactRecord*> contactById;
  // Indexes every contact, since any expense may name one; on a repeated identifier the first
  // contact wins.
  for (const ContactRecord& c : contacts) contactById.emplace(c.id, &c);
  for (const Expense& e : expenses) {
    // Only expenses dated in the current calendar year with something left to pay are checked.
    if (localDay(e.date).year != today.year || e.open().sign() <= 0) continue;
    const ContactRecord* supplier = lookup(contactById, e.contactId);
    // The supplier may be null here when the expense has no contact or an unknown one.
    if (auto tax = books.constructionTaxToWithhold(e, supplier, expenses)) {
      Todo t = textEntry(TodoKind::constructionTax, e.supplierName + " " + e.documentNumber +
                                                        ": 15 % Bauabzugsteuer einbehalten");
      t.amount = *tax;
      out.push_back(std::move(t));
    }
  }

  for (const Project& project : projects) {
    for (const VobDeadline& d : books.vobDeadlines(project, docs, now)) {
      // An open deadline is listed only if the firm itself has to act; done and info entries are
      // left out.
      bool listed = d.state == DeadlineState::overdue || d.state == DeadlineState::dueSoon ||
                    (d.state == DeadlineState::open && d.needsAction);
      if (!listed) continue;
      Todo t = textEntry(TodoKind::vobDeadline, project.name + ": " + d.title + " bis " +
                                                    dateDe(d.date) + " (" + d.basis + ")");
      // Copied because `d` belongs to a temporary list that ends with this loop.
      if (d.doc) t.doc = std::make_shared<const SalesDoc>(*d.doc);
      out.push_back(std::move(t));
    }
  }

  // Suppliers that did construction work for the firm this year.
  std::unordered_set<std::string> builders;
  for (const Expense& e : expenses)
    if (e.contactId && localDay(e.date).year == today.year && e.isConstructionService())
      builders.insert(*e.contactId);
  // The limit is inclusive: a certificate ending exactly 60 days from today is listed, one ending
  // on day 61 is not. Expired ones stay listed however old they are.
  const Date horizon = today.addDays(60);
  for (const ContactRecord& c : contacts) {
    if (c.role != ContactRole::supplier || !c.exemptionCertificateUntil) continue;
    if (!builders.count(c.id)) continue;
    Date until = localDay(*c.exemptionCertificateUntil);
    if (until > horizon) continue;
    out.push_back(textEntry(TodoKind::exemptionCertificate,
                            c.name + ": Freistellungsbescheinigung " +
                                (until < today ? "abgelaufen" : "läuft ab") + " am " +
                                dateDe(*c.exemptionCertificateUntil) + ", neue anfordern"));
  }
  return out;
}

}  // namespace korvane
