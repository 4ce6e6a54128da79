#pragma once

// The bookkeeping view of the firm's sales documents: the company settings
// and every document, and every figure derived from them (the invoice model,
// checks and finalisation, open items, filling documents from contacts and
// projects, the VAT return, reminders).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/boq/lv.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"
#include "core/src/sales/invoice.h"

namespace korvane {

struct ContactRecord;
struct Project;
struct GaebBoq;
struct Expense;
struct MeasurementRecord;

// Which of a project's measurements count for billing; empty means
// Project::counts (no sheet, or a released or missing sheet).
using MeasurementFilter = std::function<bool(const MeasurementRecord&)>;

// How Books::billProject bills a project.
struct ProjectBilling {
  MeasurementFilter include{};
  bool isFinal = false;  // final invoice instead of a cumulative partial one
};

// What a document check found: errors block finalisation, warnings do not.
struct DocCheck {
  std::vector<std::string> errors{};
  std::vector<std::string> warnings{};

  bool ok() const { return errors.empty(); }
};

// Figures of the advance VAT return computed from the business records.
struct VatReturn {
  // Net turnover per box, only boxes that received an amount, in order of first use.
  std::vector<std::pair<std::string, Decimal>> kennzahlen{};
  Decimal umsatzsteuer{};
  Decimal vorsteuer{};
  Decimal reverseChargeTax{};

  // The reverse-charge tax is owed and deducted at once.
  Decimal payable() const { return umsatzsteuer + reverseChargeTax - vorsteuer - reverseChargeTax; }
  // The amount of one box, 0 when it received none.
  Decimal box(std::string_view code) const;
};

// Which of a contact's addresses and persons go into a document. An absent
// id takes the contact's default; an empty delivery id means no delivery address.
struct ContactChoice {
  std::optional<std::string> addressId{};
  std::optional<std::string> deliveryAddressId{};
  std::optional<std::string> personId{};
};

class Books {
 public:
  // The largest gross difference, in euros, corrected for a taken-over document.
  static const Decimal maxSourceRounding;

  CompanySettings company;

  Books();
  explicit Books(CompanySettings company, std::vector<SalesDoc> documents = {});
  // Over the documents themselves: whoever shares them changes one only
  // through unshare and upsertDocument.
  static std::unique_ptr<Books> sharing(CompanySettings company, SalesDocs::Shared documents);
  // Over copies of the documents, made on several threads.
  static std::unique_ptr<Books> ofCopies(CompanySettings company,
                                         const std::vector<const SalesDoc*>& documents);
  Books(const Books& other);
  Books& operator=(const Books& other);
  Books(Books&&) noexcept;
  Books& operator=(Books&&) noexcept;
  ~Books();

  // Every sales document of the firm. The list changes only through the
  // calls below, so neither the credit-note index nor the cached totals can
  // go stale. Pointers into the list live until it changes; a document
  // never changes while the books hold it, so who keeps its shared pointer
  // keeps it as it was.
  SalesDocs documents() const { return SalesDocs(documents_); }
  const std::shared_ptr<const SalesDoc>& sharedDocument(std::size_t position) const {
    return documents_[position];
  }
  // Position of `doc` in documents() when it is one of its elements.
  std::optional<std::size_t> documentPosition(const SalesDoc& doc) const {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(&doc) - longest_.first;
    if (offset < longest_.size * sizeof(SalesDoc)) {
      const std::size_t at = longest_.position + offset / sizeof(SalesDoc);
      if (longest_.displaced == 0 || documents_[at].get() == &doc) return at;
    }
    return positionElsewhere(doc);
  }
  // Counts every change of the list: pointers into documents() taken at one
  // count are valid while it stays.
  std::uint64_t documentsRevision() const { return revision_; }
  // What changed since `revision` of this same list, when only upsertDocument
  // did: the positions it wrote and those of the documents a rewritten credit
  // note refers to, before or after (their open amounts may have changed).
  // None after any other change, for another list or after many upserts:
  // then everything may have changed.
  struct Upserts {
    std::vector<std::size_t> positions;
  };
  std::uint64_t documentsEpoch() const { return epoch_; }
  std::optional<Upserts> upsertsSince(std::uint64_t epoch, std::uint64_t revision) const;
  void setDocuments(std::vector<SalesDoc> documents);
  void setDocuments(SalesDocs::Shared documents);
  // Any change to the list, given as the shared pointers or as copies of
  // the documents; every cached figure is dropped afterwards.
  template <typename F>
  void editDocuments(F&& change) {
    if constexpr (std::is_invocable_v<F, SalesDocs::Shared&>) {
      change(documents_);
      ++revision_;
      indexDirty();
    } else {
      std::vector<SalesDoc> copies = documents().copies();
      change(copies);
      setDocuments(std::move(copies));
    }
  }
  // Replaces the document with the same identifier, or appends it. Only its
  // own cached figures go, and the credit-note links only when the fields
  // they rest on (type, number, source, preceding numbers) changed.
  void upsertDocument(SalesDoc doc);
  void upsertDocument(std::shared_ptr<const SalesDoc> doc);
  // Before its owner changes the listed `doc` in place: the books go on with
  // a copy of it as it is, until upsertDocument gives them the new version.
  void unshare(const SalesDoc& doc);
  void removeDocument(std::string_view id);

  // ---- From sales document to invoice ----
  Invoice toInvoice(const SalesDoc& doc) const;
  Party seller() const;
  Party buyerOf(const SalesDoc& doc) const;
  std::optional<DeliveryParty> deliveryOf(const SalesDoc& doc) const;
  TaxKey taxKeyOf(const SalesDoc& doc, const TaxBreakdown& group) const;
  // The line's key, or the small-business key for every line of a small business.
  TaxKey effectiveTaxKey(const DocLine& line) const;
  // grandTotal, taxBasisTotal and duePayable of toInvoice(doc); served from a
  // cache keyed on everything the totals depend on.
  Decimal grossOf(const SalesDoc& doc) const;
  Decimal netOf(const SalesDoc& doc) const;
  Decimal payableOf(const SalesDoc& doc) const;
  // grossOf and netOf of every document of documents(), in its order, in one
  // pass; for work on several threads that should not wait for each other.
  std::vector<std::pair<Decimal, Decimal>> grossAndNetOfAll() const;

  // ---- Finalisation and document checks ----
  DocCheck check(const SalesDoc& doc) const;
  // Numbers and fixes a draft; throws StateError with the check's errors.
  void finalize(SalesDoc& doc);
  // The new finalised cancellation invoice; marks `doc` cancelled.
  SalesDoc cancel(SalesDoc& doc);

  // ---- Payments and open items ----
  Decimal paidOf(const SalesDoc& doc) const;
  // Finalised, not cancelled credit notes that refer to the document, in
  // list order; the pointers are into documents() and live until it changes.
  std::vector<const SalesDoc*> creditNotesFor(const SalesDoc& doc) const;
  Decimal creditedOf(const SalesDoc& doc) const;
  Decimal openOf(const SalesDoc& doc) const;
  // openOf of every document of documents(), in its order. Kept until the
  // list or the small-business setting changes: a payment reaches a listed
  // document only through upsertDocument or editDocuments.
  std::shared_ptr<const std::vector<Decimal>> openOfAll() const;
  // Only the calendar date of `today` counts.
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& today) const;
  void updatePaymentStatus(SalesDoc& doc) const;
  void addPayment(SalesDoc& doc, Payment payment) const;
  // Share of the gross not invoiced before; `invoice` when the caller has it.
  Decimal periodShare(const SalesDoc& doc, const Invoice* invoice = nullptr) const;

  // ---- Contacts and projects into documents ----
  void applyContact(SalesDoc& doc, const ContactRecord& contact,
                    const ContactChoice& choice = {}) const;
  SalesDoc offerFromProject(const Project& project, const ContactRecord* contact) const;
  static Project projectFromGaeb(const GaebBoq& boq, const std::string& sourceFile);
  static bool _pos(const std::optional<Decimal>& v) { return v && v->sign() > 0; }
  // The billing view of a project: its positions, discounts and tax, the
  // measurements `include` admits, and its finalised partial invoices among
  // `documents` that are not cancelled.
  LvProject lvOf(const Project& project, const SalesDocs& documents,
                 const MeasurementFilter& include = {}) const;
  // A new, unstored partial or final invoice draft of everything measured up to `now`.
  SalesDoc billProject(const Project& project, const ContactRecord* contact,
                       const SalesDocs& documents, const ProjectBilling& options = {},
                       const LocalDateTime& now = LocalDateTime::now()) const;

  // ---- VAT groups ----
  // What the VAT return and the result report read of toInvoice(doc): its
  // VAT groups, the key each was taxed by, its gross and periodShare.
  struct TaxGroups {
    std::vector<TaxBreakdown> groups{};
    std::vector<TaxKey> keys{};  // taxKeyOf(doc, groups[i])
    Decimal gross{};             // taxBasisTotal() + taxTotal()
    Decimal share{};             // periodShare(doc, &invoice)
    bool smallBusiness = false;  // the setting they were computed with
  };
  // Those of each document, in order; kept for the documents of documents()
  // like their totals, the others computed anew. What is not kept is
  // computed on several threads.
  std::vector<std::shared_ptr<const TaxGroups>> taxGroupsOf(
      const std::vector<const SalesDoc*>& docs) const;

  // ---- VAT return ----
  // `from` inclusive, `to` exclusive: pass the day after the period's last day.
  // Cash books add their other income and expenses with a tax rate.
  VatReturn vatReturn(const SalesDocs& documents, const std::vector<Expense>& expenses,
                      const Date& from, const Date& to,
                      const std::vector<CashBook>& cashBooks = {}) const;
  // The same over the records themselves, without copies.
  VatReturn vatReturn(const std::vector<const SalesDoc*>& documents,
                      const std::vector<const Expense*>& expenses, const Date& from,
                      const Date& to, const std::vector<const CashBook*>& cashBooks = {}) const;

  // ---- Dunning ----
  ReminderEntry nextReminder(const SalesDoc& doc,
                             std::optional<LocalDateTime> today = std::nullopt) const;
  Decimal reminderFee(std::int64_t level) const;
  static Decimal defaultInterest(const Decimal& amount, const Decimal& baseRate, std::int64_t days,
                                 bool consumer);

 private:
  struct Totals;
  struct Shared;
  struct Index;
  struct Scratch;  // buffers reused across documents by one thread

  Totals totalsOf(const SalesDoc& doc) const;
  TaxGroups computeTaxGroups(const SalesDoc& doc) const;
  // Reads nothing but its arguments, so threads may run it side by side.
  static Totals computeTotals(const SalesDoc& doc, bool smallBusiness, Scratch& scratch);
  // Fills every totals slot, on several threads for a long list. Entered with
  // the index mutex held by `lock`, which it releases while computing.
  void fillAllTotals(std::unique_lock<std::mutex>& lock) const;
  void priceInto(Invoice& inv, const SalesDoc& doc) const;
  // documentPosition with the index mutex held.
  std::optional<std::size_t> positionOf(const SalesDoc& doc) const { return documentPosition(doc); }
  // documentPosition of a document outside the longest run.
  std::optional<std::size_t> positionElsewhere(const SalesDoc& doc) const;
  // Index's runs and others, and longest_, built anew from the list.
  void addressAll();
  // The position of the listed document with this identifier, with the index mutex held.
  std::optional<std::size_t> positionById(std::string_view id);
  void replaceAt(std::size_t position, std::shared_ptr<const SalesDoc> doc);
  // Positions of the credit notes that may refer to `doc`, in list order.
  std::vector<std::size_t> noteCandidates(const SalesDoc& doc) const;
  // All with the index mutex held; buildIndex releases it while building.
  void buildIndex(std::unique_lock<std::mutex>& lock) const;
  void dropNoteLinks() const;
  std::vector<std::size_t> lookUpNotes(const SalesDoc& doc) const;
  void indexDirty();

  static std::uint64_t newEpoch();
  void noteUpsert(std::size_t position, const SalesDoc* before, const SalesDoc& after);
  struct Upsert {
    std::uint64_t revision;
    std::size_t position;
  };

  SalesDocs::Shared documents_;
  std::uint64_t revision_ = 0;
  // A new one for each list whose positions can no longer be followed.
  std::uint64_t epoch_ = newEpoch();
  std::vector<Upsert> upserts_;  // since epoch_ began, by revision
  std::unique_ptr<Index> index_;
  std::shared_ptr<Shared> shared_;
  // The longest of the index's runs, read here without a lookup. Its
  // positions are checked against the list only while some of them hold
  // another document (`displaced`, between unshare and the upsert after it).
  struct Longest {
    std::uintptr_t first = 0;  // address of its first document
    std::size_t size = 0;
    std::size_t position = 0;  // of its first document
    std::size_t displaced = 0;
  };
  Longest longest_;
};

}  // namespace korvane
