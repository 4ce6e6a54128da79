// Filling documents from contacts and projects, billing a project's bill of
// quantities, and projects from a bill of quantities.

#include <algorithm>

#include "core/src/boq/gaeb.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"
#include "core/src/sales/templates.h"

namespace korvane {

// Turns contacts, projects and GAEB data into documents and projects. applyContact copies the
// buyer's details into a document and is the last big step of both offerFromProject and
// billProject, so it meets values the project has already set: some it overwrites, others it fills
// only where empty. billProject first has lvOf gather positions, measurements and earlier
// invoices, lets the resulting LvProject work out the bill, and then translates that into an
// editable document. projectFromGaeb supplies the projects these start from. The documents made
// here have no number yet.
void Books::applyContact(SalesDoc& doc, const ContactRecord& contact,
                         const ContactChoice& choice) const {
  // A chosen address that the contact no longer has falls back to the default billing address
  // instead of failing; the person below is handled the same way.
  std::optional<ContactAddress> address;
  if (choice.addressId) address = contact.addressById(*choice.addressId);
  if (!address) address = contact.defaultAddress(AddressKind::billing);
  std::optional<ContactPerson> person;
  if (choice.personId) person = contact.personById(*choice.personId);
  if (!person) person = contact.primaryPerson();
  std::string personName = person ? person->fullName() : std::string();
  // The free-text contact name serves only the "z. Hd." line; the buyerContact fields further down
  // are filled from a person record or emptied.
  if (personName.empty()) personName = contact.contactPerson;

  doc.contactId = contact.id;
  doc.language = contact.language.empty() ? "de" : contact.language;
  doc.buyerName = address->name.empty() ? contact.name : address->name;
  doc.buyerStreet = address->street;
  doc.buyerPostcode = address->postcode;
  doc.buyerCity = address->city;
  doc.buyerCountry = address->countryCode;
  std::string extra;
  // Only companies get this line. Joined with an address extra it reads like "z. Hd. NAME,
  // Hinterhaus"; with neither part it stays empty.
  if (!personName.empty() && contact.isCompany) extra = "z. Hd. " + personName;
  if (!address->extra.empty()) extra += (extra.empty() ? "" : ", ") + address->extra;
  doc.buyerExtra = extra;
  doc.buyerContactName = person ? person->fullName() : std::string();
  doc.buyerContactEmail = person ? person->email : std::string();
  doc.buyerContactPhone =
      person ? (person->phone.empty() ? person->mobile : person->phone) : std::string();

  std::optional<ContactAddress> delivery;
  // The choice has three states: not set takes the default delivery address, an empty string means
  // no separate delivery address, and an identifier takes that address or, if unknown, the
  // default.
  if (!choice.deliveryAddressId || !choice.deliveryAddressId->empty()) {
    if (choice.deliveryAddressId) delivery = contact.addressById(*choice.deliveryAddressId);
    if (!delivery) delivery = contact.defaultAddress(AddressKind::delivery);
  }
  // Only street, postcode and city decide whether the delivery goes elsewhere; a different name or
  // extra alone does not count. Clearing the fields removes what an earlier contact may have left
  // there.
  if (!delivery || (delivery->street == address->street &&
                    delivery->postcode == address->postcode && delivery->city == address->city)) {
    doc.deliveryName.clear();
    doc.deliveryStreet.clear();
    doc.deliveryExtra.clear();
    doc.deliveryPostcode.clear();
    doc.deliveryCity.clear();
    doc.deliveryCountry = "DE";
  } else {
    doc.deliveryName = delivery->name.empty() ? contact.name : delivery->name;
    doc.deliveryStreet = delivery->street;
    doc.deliveryExtra = delivery->extra;
    doc.deliveryPostcode = delivery->postcode;
    doc.deliveryCity = delivery->city;
    doc.deliveryCountry = delivery->countryCode;
  }

  doc.buyerVatId = contact.vatId;
  doc.buyerEmail = contact.invoiceEmail.empty() ? contact.email : contact.invoiceEmail;
  // Overwrites only when the contact has an ID, so a buyer reference taken from the project
  // survives otherwise.
  if (!contact.leitwegId.empty()) doc.buyerReference = contact.leitwegId;

  std::optional<PaymentTerm> term = TemplateLookup::defaultPaymentTerm(company);
  // The contact's own days win over the default payment term, and that wins over the company
  // setting. A contact with 0 days therefore keeps 0.
  std::int64_t days = contact.paymentDays ? *contact.paymentDays
                      : term              ? term->days
                                          : company.defaultPaymentDays;
  if (isInvoiceLike(doc.type)) {
    // Replaces a due date already set. finalize leaves it alone afterwards, as it fills only a
    // missing one.
    doc.dueDate = doc.date.addDays(days);
    // Percentage and days are taken together, and only if the document has no percentage yet, so
    // that the two always belong to the same terms.
    if (term && term->hasSkonto() && !doc.skontoPercent) {
      doc.skontoPercent = term->skontoPercent;
      doc.skontoDays = term->skontoDays;
    }
  }
  // A discount already on the document wins, such as the project's, which both callers set before
  // they apply the contact.
  if (_pos(contact.discountPercent) && doc.discountPercent.isZero())
    doc.discountPercent = *contact.discountPercent;
  // Replaces the tax key the lines took from the project, on optional items too. The lines must
  // therefore exist before the contact is applied.
  if (contact.defaultTaxKey)
    for (DocLine& l : doc.lines)
      if (l.kind == LineKind::item) l.taxKey = *contact.defaultTaxKey;
}

// Takes over every position with its full quantity, unlike billProject, which goes by what is
// billed. The contact may be null; the buyer then stays unfilled.
SalesDoc Books::offerFromProject(const Project& project, const ContactRecord* contact) const {
  SalesDoc doc;
  doc.type = DocType::offer;
  doc.projectId = project.id;
  doc.subject = "Angebot " + project.name;
  doc.buyerReference = project.buyerReference;
  doc.date = LocalDateTime::now();
  // Starts unset so that the first path differs from it and gets its heading.
  std::optional<std::string> previousPath;
  for (const ProjectPosition& p : project.positions) {
    if (!p.categoryPath.empty()) {
      std::string path;
      for (const std::string& part : p.categoryPath) path += (path.empty() ? "" : " / ") + part;
      // A heading is added only when the path changes: positions under "A / B", "A / B" and "A /
      // C" give two headings. A path that returns after another one is headed again.
      if (path != previousPath) {
        DocLine text;
        text.kind = LineKind::text;
        text.name = path;
        text.quantity = 1;
        text.unitCode = "C62";
        text.taxKey = TaxKey::standard19;
        doc.lines.push_back(std::move(text));
        previousPath = std::move(path);
      }
    }
    DocLine l;
    l.oz = p.oz;
    l.name = p.shortText;
    // A long text that merely repeats the short one would print twice.
    l.description = p.longText == p.shortText ? std::string() : p.longText;
    l.unitCode = p.unitCode;
    l.quantity = p.quantity;
    l.price = p.unitPrice;
    l.taxKey = project.taxKey;
    // Optional lines are not billable, so provisional positions are shown in the offer but stay
    // out of the billable lines.
    l.optional = p.isProvisional;
    doc.lines.push_back(std::move(l));
  }
  if (project.lvDiscountPercent) doc.discountPercent = *project.lvDiscountPercent;
  // A category with both a percentage and a fixed amount gives two entries, one for each.
  for (const ProjectCategory& c : project.categories) {
    if (_pos(c.discountPercent))
      doc.discounts.push_back({.percent = *c.discountPercent, .scopeOz = c.oz, .title = c.label});
    if (_pos(c.discountAmount))
      doc.discounts.push_back({.scopeOz = c.oz, .title = c.label, .amount = c.discountAmount});
  }
  if (_pos(project.lvDiscountAmount)) doc.discounts.push_back({.amount = project.lvDiscountAmount});
  // Has to follow the project's values and lines, since applyContact tests the discount and
  // changes the lines' tax keys.
  if (contact) applyContact(doc, *contact);
  doc.validUntil = LocalDateTime::now().addDays(company.offerValidityDays);
  return doc;
}

// Gathers what billing needs from the project and the document list; neither is changed.
LvProject Books::lvOf(const Project& project, const SalesDocs& documents,
                      const MeasurementFilter& include) const {
  LvProject lv;
  // Here one entry carries both percentage and amount, where a document gets two. billProject
  // relies on this when it separates them again.
  for (const ProjectCategory& c : project.categories)
    if (_pos(c.discountPercent) || _pos(c.discountAmount))
      lv.discounts.push_back({.amount = c.discountAmount,
                              .percent = c.discountPercent.value_or(Decimal()),
                              .scopeOz = c.oz,
                              .title = c.label});
  if (_pos(project.lvDiscountPercent) || _pos(project.lvDiscountAmount))
    lv.discounts.push_back({.amount = project.lvDiscountAmount,
                            .percent = project.lvDiscountPercent.value_or(Decimal())});
  lv.name = project.name;
  lv.positions.reserve(project.positions.size());
  for (const ProjectPosition& p : project.positions)
    lv.positions.push_back({.oz = p.oz,
                            .shortText = p.shortText,
                            .unitCode = p.unitCode.empty() ? "C62" : p.unitCode,
                            .quantity = p.quantity,
                            .unitPrice = p.unitPrice,
                            .isAddendum = p.isAddendum,
                            .isProvisional = p.isProvisional});
  lv.taxCategory = category(project.taxKey);
  lv.taxRate = rate(project.taxKey);
  lv.retentionPercent = project.retentionPercent;
  // A given filter replaces the project's own rule on which measurements count; it does not narrow
  // it further.
  for (const MeasurementRecord& m : project.measurements)
    if (include ? include(m) : project.counts(m))
      lv.measurements.push_back({.oz = m.oz, .quantity = m.quantity, .date = m.date});
  // These amounts are taken off the new bill, so drafts, cancelled invoices and those of other
  // projects must stay out. A document without a number enters with an empty one.
  for (const SalesDoc& d : documents)
    if (d.type == DocType::partialInvoice && d.projectId == project.id && d.isFinal() &&
        d.status != DocStatus::cancelled)
      lv.previousInvoices.push_back({.number = d.number.value_or(""), .amount = payableOf(d)});
  return lv;
}

// The bill is worked out by LvProject and only then turned into a document. Its lines take the
// project's tax key, which applyContact may still replace.
SalesDoc Books::billProject(const Project& project, const ContactRecord* contact,
                            const SalesDocs& documents, const ProjectBilling& options,
                            const LocalDateTime& now) const {
  LvProject lv = lvOf(project, documents, options.include);
  Invoice draft = lv.bill(project.buyerReference, now, options.isFinal, seller()).invoice;
  SalesDoc doc;
  doc.type = options.isFinal ? DocType::finalInvoice : DocType::partialInvoice;
  doc.projectId = project.id;
  doc.date = now;
  doc.deliveryDate = now;
  doc.subject = draft.notes.front();
  doc.buyerReference = project.buyerReference;
  // Prepaid amount and preceding numbers come from the same bill, so they match the earlier
  // invoices lvOf found.
  doc.prepaidGross = draft.prepaidAmount;
  doc.precedingNumbers = draft.precedingInvoiceNumbers;
  doc.retentionPercent = project.retentionPercent;
  for (const InvoiceLine& l : draft.lines) {
    DocLine line;
    line.oz = l.id;
    line.name = l.name;
    line.description = l.description.value_or("");  // "Nachtragsposition" for an addendum
    line.unitCode = l.unitCode;
    line.quantity = l.quantity;
    line.price = l.netPrice;
    line.taxKey = project.taxKey;
    doc.lines.push_back(std::move(line));
  }

  // Percentages are passed on as they are, because they scale with whatever is billed; fixed
  // amounts need the share worked out below.
  for (const ProjectCategory& c : project.categories)
    if (_pos(c.discountPercent))
      doc.discounts.push_back({.percent = *c.discountPercent, .scopeOz = c.oz, .title = c.label});
  // A fixed discount is agreed on the whole contract: each cumulative invoice
  // takes the share of it that the billed part of its scope makes up.
  for (const LvDiscount& d : lv.discounts) {
    // Entries with a percentage only were already dealt with above.
    if (!d.hasAmount()) continue;
    Decimal base;
    for (const InvoiceLine& l : draft.lines)
      if (d.applies(l.id)) base += l.netAmount();
    // Nothing billed in this scope yet, so no share of the discount falls due.
    if (base.isZero()) continue;
    LvDiscount fixed = d;
    // The percentage is cleared so that amountOn yields the fixed part alone; otherwise the
    // percentage added above would count twice.
    fixed.percent = Decimal();
    // With 1000 agreed on a contract scope of 50000 and 20000 of it billed, the share is 400.
    // agreedAmount keeps the full 1000 beside it.
    doc.discounts.push_back({.scopeOz = d.scopeOz,
                             .title = d.title.value_or(""),
                             .amount = fixed.amountOn(base, lv.contractBasisOf(d)),
                             .agreedAmount = d.amount});
  }
  if (project.lvDiscountPercent) doc.discountPercent = *project.lvDiscountPercent;
  if (contact) applyContact(doc, *contact);
  return doc;
}

// Only reads the GAEB data. No contact, tax key or measurements are set here.
Project Books::projectFromGaeb(const GaebBoq& boq, const std::string& sourceFile) {
  Project p;
  p.name = boq.projectLabel.empty() ? boq.projectName : boq.projectLabel;
  p.number = boq.projectName;
  p.sourceFile = sourceFile;
  p.gaebPhase = boq.phase;
  p.lvDiscountPercent = boq.discountPercent;
  p.lvDiscountAmount = boq.discountAmount;
  for (const GaebCategory& c : boq.categories)
    p.categories.push_back({.oz = c.oz,
                            .label = c.title,
                            .discountPercent = c.discountPercent,
                            .discountAmount = c.discountAmount});
  for (const GaebItem& i : boq.items) {
    // Items marked not applicable are left out altogether, while provisional ones without total
    // are kept and flagged.
    if (i.kind == GaebItemKind::notApplicable) continue;
    // A missing quantity becomes 1 for a lump sum, so that its price counts once, and 0 otherwise.
    // A missing price becomes 0. A change order number is what makes an item an addendum.
    p.positions.push_back({.oz = i.oz,
                           .shortText = i.shortText,
                           .longText = i.longText,
                           .unit = i.unit,
                           .unitCode = unitToUnece(i.unit),
                           .quantity = i.quantity ? *i.quantity : Decimal(i.lumpSum ? 1 : 0),
                           .unitPrice = i.unitPrice ? *i.unitPrice : Decimal(),
                           .isAddendum = i.changeOrderNo.has_value(),
                           .isProvisional = i.kind == GaebItemKind::provisionalWithoutTotal,
                           .lumpSum = i.lumpSum,
                           .categoryPath = i.categoryPath});
  }
  return p;
}

}  // namespace korvane
