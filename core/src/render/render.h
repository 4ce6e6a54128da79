#pragma once

// The one road from a stored sales document to its PDF: fills the texts, derives the invoice,
// chooses the per-type options and hands them to the layouts.

#include <optional>
#include <string>
#include <vector>

#include "core/src/files/eml.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/sales_doc.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/sales/books.h"

namespace korvane {

class DocumentRenderer {
 public:
  // `books` and `resources` must outlive the renderer; it keeps only the references.
  DocumentRenderer(const Books& books, const PdfResources& resources)
      : books_(books), resources_(resources) {}

  // The PDF of the document; `contact` may be null. A payment-status copy is made only where
  // `canShowPaymentStatus` allows it. Warnings of the layout (a logo that could not be read)
  // are appended to `warnings` when given.
  std::string pdf(const SalesDoc& doc, const ContactRecord* contact = nullptr,
                  bool withPaymentStatus = false,
                  std::vector<std::string>* warnings = nullptr) const;
  // A copy with default head and foot texts and every placeholder filled.
  SalesDoc filled(const SalesDoc& doc, const ContactRecord* contact) const;
  // The built-in German head or foot text of the type; empty for reminders
  // and for the other kinds.
  static std::string builtInText(DocType type, TextKind kind);
  std::vector<PdfRow> rowsOf(const SalesDoc& doc) const;
  bool canShowPaymentStatus(const SalesDoc& doc) const;
  PaymentStatus paymentStatusOf(const SalesDoc& doc) const;
  std::string offerSignatureText(const SalesDoc& doc, const Decimal& gross) const;

  // The letter of the reminder `entry` of the invoice `doc`, always German, no XML. `interest`
  // and `interestDays` come from the dunning calculation. Throws ArgumentError when the entry
  // has no due date.
  std::string reminderPdf(const SalesDoc& doc, const ReminderEntry& entry,
                          std::optional<Decimal> interest = std::nullopt,
                          std::optional<std::int64_t> interestDays = std::nullopt) const;
  // One letter over several open invoices of one customer; `docs` must not be empty.
  std::string collectiveReminderPdf(const SalesDocs& docs, const ReminderEntry& entry,
                                    const ContactRecord* contact,
                                    std::optional<Decimal> interest = std::nullopt) const;
  // "Zahlungserinnerung", "Mahnung", "Letzte Mahnung".
  static std::string levelName(std::int64_t level);

  // Mail: recipient, default subject and body (placeholders filled), and the attachments:
  // the PDF, and for a finalised invoice-like document without payment status its
  // XRechnung file.
  std::string mailTo(const SalesDoc& doc, const ContactRecord* contact) const;
  std::string mailSubject(const SalesDoc& doc, const ContactRecord* contact) const;
  std::string mailBody(const SalesDoc& doc, const ContactRecord* contact) const;
  std::vector<MailAttachment> mailAttachments(const SalesDoc& doc, const ContactRecord* contact,
                                              bool withPaymentStatus = false) const;
  // The XRechnung 3.0 file in the contact's syntax, else the firm's.
  std::string xrechnung(const SalesDoc& doc, const ContactRecord* contact) const;
  std::string xrechnungSyntaxFor(const ContactRecord* contact) const;
  // A file name stem keeping letters, digits, "-", "_" and "."; anything else (separators,
  // blanks) becomes "_", and ".." never survives.
  static std::string safeFileStem(std::string_view stem);

  std::optional<Bytes> _logo() const;
  std::optional<std::string> _bank() const;

 private:
  const Books& books_;
  const PdfResources& resources_;
};

}  // namespace korvane
