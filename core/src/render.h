#pragma once

// The one road from a stored sales document to its PDF: fills the texts, derives the invoice,
// chooses the per-type options and hands them to the layouts.

#include <optional>
#include <string>
#include <vector>

#include "core/src/books.h"
#include "core/src/contact_record.h"
#include "core/src/pdf_invoice.h"
#include "core/src/sales_doc.h"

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
  std::vector<PdfRow> rowsOf(const SalesDoc& doc) const;
  bool canShowPaymentStatus(const SalesDoc& doc) const;
  PaymentStatus paymentStatusOf(const SalesDoc& doc) const;
  std::string offerSignatureText(const SalesDoc& doc, const Decimal& gross) const;

  std::optional<Bytes> _logo() const;
  std::optional<std::string> _bank() const;

 private:
  const Books& books_;
  const PdfResources& resources_;
};

}  // namespace korvane
