#pragma once

// The sales document record with its lines, discounts, payments and
// reminders: the one record type for every quote, order, delivery note,
// invoice, credit note, cancellation and reminder of the firm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/base/shared_text.h"
#include "core/src/model/tax_key.h"

namespace korvane {

// ---- Document types and states ----

enum class DocType {
  offer,
  orderConfirmation,
  deliveryNote,
  invoice,
  partialInvoice,
  finalInvoice,
  creditNote,
  cancellation,
  reminder,
};

inline constexpr std::array<EnumEntry<DocType>, 9> kDocTypes{{
    {DocType::offer, "offer", "Angebot"},
    {DocType::orderConfirmation, "orderConfirmation", "Auftragsbestätigung"},
    {DocType::deliveryNote, "deliveryNote", "Lieferschein"},
    {DocType::invoice, "invoice", "Rechnung"},
    {DocType::partialInvoice, "partialInvoice", "Abschlagsrechnung"},
    {DocType::finalInvoice, "finalInvoice", "Schlussrechnung"},
    {DocType::creditNote, "creditNote", "Gutschrift"},
    {DocType::cancellation, "cancellation", "Stornorechnung"},
    {DocType::reminder, "reminder", "Mahnung"},
}};

inline std::string_view name(DocType t) { return enumName(kDocTypes, t); }
inline std::string_view label(DocType t) { return enumLabel(kDocTypes, t); }
inline DocType docTypeFromName(std::string_view n) { return enumFromName(kDocTypes, n); }
// Number format used when the firm has set none, e.g. "RE-%YY-%NUMBER".
std::string_view defaultFormat(DocType t);
// Invoices, partial and final invoices, credit notes and cancellations.
bool isInvoiceLike(DocType t);
// "invoice" for partial and final invoices, else the type's own name: types
// with one key share one running number.
std::string_view sequenceKey(DocType t);

enum class DocStatus {
  draft,
  open,
  accepted,
  rejected,
  partiallyPaid,
  paid,
  cancelled,
  invoiced,
};

inline constexpr std::array<EnumEntry<DocStatus>, 8> kDocStatuses{{
    {DocStatus::draft, "draft", "Entwurf"},
    {DocStatus::open, "open", "Offen"},
    {DocStatus::accepted, "accepted", "Angenommen"},
    {DocStatus::rejected, "rejected", "Abgelehnt"},
    {DocStatus::partiallyPaid, "partiallyPaid", "Teilbezahlt"},
    {DocStatus::paid, "paid", "Bezahlt"},
    {DocStatus::cancelled, "cancelled", "Storniert"},
    {DocStatus::invoiced, "invoiced", "Berechnet"},
}};

inline std::string_view name(DocStatus s) { return enumName(kDocStatuses, s); }
inline std::string_view label(DocStatus s) { return enumLabel(kDocStatuses, s); }
inline DocStatus docStatusFromName(std::string_view n) { return enumFromName(kDocStatuses, n); }

// ---- Lines and discounts ----

enum class LineKind : std::uint8_t { item, text, subtotal };

inline constexpr std::array<EnumEntry<LineKind>, 3> kLineKinds{{
    {LineKind::item, "item", ""},
    {LineKind::text, "text", ""},
    {LineKind::subtotal, "subtotal", ""},
}};

inline std::string_view name(LineKind k) { return enumName(kLineKinds, k); }
inline LineKind lineKindFromName(std::string_view n) { return enumFromName(kLineKinds, n); }

struct DocLine {
  ShortText id = newId();  // held inline: a firm has millions of lines
  LineKind kind = LineKind::item;
  // Shared: position numbers, articles, names, descriptions and units recur
  // across documents.
  SharedText oz{};  // position number as entered; empty is numbered automatically
  std::optional<SharedText> articleId{};
  SharedText name{};
  SharedText description{};
  Decimal quantity = 1;  // built 1, but read as 0 when the key is missing
  SharedText unitCode = "C62";
  Decimal price{};  // net unit price before the line discount
  TaxKey taxKey = TaxKey::standard19;
  Decimal discountPercent{};
  bool optional = false;  // shown but not in the total

  static DocLine fromJson(const Json& j);
  Json toJson() const;

  // Unit price after the line discount, rounded to four places when discounted.
  Decimal effectivePrice() const;
  // The same line with a fresh identifier.
  DocLine copy() const;

  bool operator==(const DocLine&) const = default;
};

// The position number shown for each item line, in line order.
struct PositionNumbers {
  std::vector<std::pair<std::string, std::string>> entries{};  // line id, number
  // The number of a line, or none for a line that is no item.
  const std::string* find(std::string_view lineId) const;

 private:
  friend PositionNumbers positionNumbers(const std::vector<DocLine>& lines);
  std::unordered_map<std::string, std::size_t> index_{};
};

PositionNumbers positionNumbers(const std::vector<DocLine>& lines);
// Entered position numbers that occur more than once (compared normalised),
// each as first written, in the order their repeats were found.
std::vector<std::string> duplicatePositionNumbers(const std::vector<DocLine>& lines);
// Trimmed, inner white space and final points removed, lower case: "1. 2." is "1.2".
std::string normalizePositionNumber(std::string_view oz);

struct DocDiscount {
  Decimal percent{};
  std::string scopeOz{};  // title the discount is limited to; empty is the whole document
  std::string title{};
  std::optional<Decimal> amount{};        // fixed amount in euros
  std::optional<Decimal> agreedAmount{};  // whole-contract amount when `amount` is a share

  static DocDiscount fromJson(const Json& j);
  Json toJson() const;

  bool isAmount() const { return amount && amount->sign() > 0; }
  bool isEffective() const { return isAmount() || percent.sign() > 0; }
  // Every position for an empty scope, else those below the title "scope.".
  bool applies(std::string_view oz) const;
  // "Nachlass 5 %", "Nachlass 500,00 € auf Titel 03 Rohbau (anteilig, ...)".
  std::string label() const;

  bool operator==(const DocDiscount&) const = default;
};

// ---- Payments and reminders ----

inline constexpr std::string_view kWriteOffMethod = "Forderungsausfall";

struct Payment {
  std::string id = newId();
  LocalDateTime date{};  // required
  Decimal amount{};      // required; gross
  std::string method = "Überweisung";
  std::string note{};
  std::optional<std::string> bankTxId{};
  std::optional<std::string> cashEntryId{};

  static Payment fromJson(const Json& j);
  Json toJson() const;

  // A bad-debt loss booked as a payment so that it closes the open amount.
  bool isWriteOff() const { return method == kWriteOffMethod; }

  bool operator==(const Payment&) const = default;
};

struct ReminderEntry {
  std::int64_t level = 1;  // counted from 1
  LocalDateTime date{};
  Decimal fee{};
  std::optional<LocalDateTime> dueDate{};

  static ReminderEntry fromJson(const Json& j);
  Json toJson() const;

  bool operator==(const ReminderEntry&) const = default;
};

// ---- The document ----

inline constexpr std::string_view kDraftNumber = "Entwurf";

// The members a change of a finalised document may touch.
inline constexpr std::array<std::string_view, 8> kChangeableWhenFinal{
    "payments",      "reminders", "status",         "internalNote",
    "cancelledById", "sentAt",    "revenueAccount", "costCenter"};

struct SalesDoc {
  std::string id = newId();
  DocType type = DocType::invoice;  // required when built
  DocStatus status = DocStatus::draft;
  std::optional<std::string> number{};
  LocalDateTime date = LocalDateTime::now();
  std::optional<LocalDateTime> deliveryDate{};
  std::optional<LocalDateTime> periodStart{};
  std::optional<LocalDateTime> periodEnd{};
  std::optional<LocalDateTime> dueDate{};
  std::optional<LocalDateTime> validUntil{};
  std::optional<SharedText> contactId{};
  SharedText buyerName{};
  SharedText buyerStreet{};
  SharedText buyerExtra{};
  SharedText buyerPostcode{};
  SharedText buyerCity{};
  SharedText buyerCountry = "DE";
  SharedText buyerVatId{};
  SharedText buyerEmail{};
  SharedText buyerReference{};
  SharedText buyerContactName{};
  SharedText buyerContactEmail{};
  SharedText buyerContactPhone{};
  SharedText deliveryName{};
  SharedText deliveryStreet{};
  SharedText deliveryExtra{};
  SharedText deliveryPostcode{};
  SharedText deliveryCity{};
  SharedText deliveryCountry = "DE";
  SharedText subject{};
  SharedText headText{};
  SharedText footText{};
  std::vector<DocLine> lines{};
  Decimal discountPercent{};
  std::vector<DocDiscount> discounts{};
  std::optional<Decimal> skontoPercent{};
  std::optional<std::int64_t> skontoDays{};
  std::vector<Payment> payments{};
  std::vector<ReminderEntry> reminders{};
  std::optional<std::string> sourceDocId{};
  std::optional<SharedText> projectId{};
  std::optional<std::string> cancelledById{};
  std::optional<std::string> cancelsId{};
  std::optional<LocalDateTime> finalizedAt{};  // set means final
  std::optional<LocalDateTime> sentAt{};
  std::optional<Decimal> prepaidGross{};
  std::optional<Decimal> sourceGross{};
  std::vector<std::string> precedingNumbers{};
  Decimal retentionPercent{};
  SharedText internalNote{};
  LocalDateTime createdAt = LocalDateTime::now();
  SharedText revenueAccount{};
  SharedText language = "de";
  SharedText costCenter{};

  static SalesDoc fromJson(const Json& j);
  Json toJson() const;

  bool isFinal() const { return finalizedAt.has_value(); }
  // The number, or "Entwurf" while there is none.
  std::string displayNumber() const { return number ? *number : std::string(kDraftNumber); }
  bool hasDeliveryAddress() const { return !deliveryStreet.empty() || !deliveryCity.empty(); }
  bool isTakenOver() const { return korvane::isTakenOver(id); }

  // A new draft of `type` made from this one, with fresh line identifiers.
  SalesDoc derive(DocType type) const;
  // Whether a stored version may be replaced by a new one: a finalised
  // document admits changes only to payments, reminders, status, internal
  // note, cancellation link, sending time and the bookkeeping assignments.
  static bool changeAllowed(const Json& oldMap, const Json& newMap);
  // What of a finalised document no change may touch, as one text: two
  // versions with the same text differ only where changeAllowed lets them.
  std::string fixedContent() const;

  bool operator==(const SalesDoc&) const = default;
};

// The firm's documents to read, over a list of them or over a list of shared
// pointers to them (the books' own list, which is not copied). It reads
// through to the list: the list must outlive it, and its size and elements
// are those of the list at the moment they are read.
class SalesDocs {
 public:
  using Shared = std::vector<std::shared_ptr<const SalesDoc>>;

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SalesDoc;
    using difference_type = std::ptrdiff_t;
    using pointer = const SalesDoc*;
    using reference = const SalesDoc&;

    iterator() = default;
    reference operator*() const { return plain_ ? *plain_ : **shared_; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    iterator& operator++() { return *this += 1; }
    iterator operator++(int) {
      iterator old = *this;
      *this += 1;
      return old;
    }
    iterator& operator--() { return *this += -1; }
    iterator operator--(int) {
      iterator old = *this;
      *this += -1;
      return old;
    }
    iterator& operator+=(difference_type n) {
      if (plain_) plain_ += n;
      if (shared_) shared_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it += -n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return a.plain_ || b.plain_ ? a.plain_ - b.plain_ : a.shared_ - b.shared_;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.plain_ == b.plain_ && a.shared_ == b.shared_;
    }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a - b <=> 0; }

   private:
    friend class SalesDocs;
    iterator(const SalesDoc* plain, const std::shared_ptr<const SalesDoc>* shared)
        : plain_(plain), shared_(shared) {}
    const SalesDoc* plain_ = nullptr;
    const std::shared_ptr<const SalesDoc>* shared_ = nullptr;
  };
  using const_iterator = iterator;
  using value_type = SalesDoc;
  using size_type = std::size_t;

  SalesDocs() = default;
  SalesDocs(const std::vector<SalesDoc>& docs) : plain_(&docs) {}  // NOLINT: a view of it
  SalesDocs(const Shared& docs) : shared_(&docs) {}                // NOLINT: a view of it

  std::size_t size() const { return plain_ ? plain_->size() : shared_ ? shared_->size() : 0; }
  bool empty() const { return size() == 0; }
  const SalesDoc& operator[](std::size_t i) const { return plain_ ? (*plain_)[i] : *(*shared_)[i]; }
  const SalesDoc& front() const { return (*this)[0]; }
  const SalesDoc& back() const { return (*this)[size() - 1]; }
  iterator begin() const {
    if (plain_) return iterator(plain_->data(), nullptr);
    return iterator(nullptr, shared_ ? shared_->data() : nullptr);
  }
  iterator end() const { return begin() + static_cast<std::ptrdiff_t>(size()); }
  // A copy of every document, for a caller that keeps or changes them.
  std::vector<SalesDoc> copies() const { return {begin(), end()}; }
  // Shared pointers into one array that holds the documents one after
  // another: the books find a position there by subtraction.
  static Shared together(std::vector<SalesDoc> docs) {
    auto all = std::make_shared<std::vector<SalesDoc>>(std::move(docs));
    Shared out;
    out.reserve(all->size());
    for (const SalesDoc& d : *all) out.emplace_back(all, &d);
    return out;
  }

 private:
  const std::vector<SalesDoc>* plain_ = nullptr;
  const Shared* shared_ = nullptr;
};

}  // namespace korvane
