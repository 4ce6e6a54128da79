#pragma once

// Sales documents and reminders as PDF/A-3B: the standard layout, drawn on the layout layer
// (pdf_doc.h). The classic layout is a second style of the same object.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/regex.h"
#include "core/src/model/pdf_layout.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/sales/invoice.h"

namespace korvane {

// Fonts and colour profile of every document PDF, loaded once per run. Fonts are the installed
// Debian font files; Raleway is not packaged, so its slot holds Liberation Sans, a packaged
// sans of the same kind, still labelled Raleway in the layout settings.
struct PdfResources {
  std::string interRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
  std::string interSemiBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
  std::string srgbProfile{};  // ICC profile bytes
  std::string ralewayRegular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  std::string ralewayBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

  // The default files and the sRGB profile of icc-profiles-free; throws StateError when the
  // profile is missing.
  static PdfResources load();
};

// One row of the positions table.
struct PdfRow {
  bool isText = false;
  bool optional = false;
  std::string pos{};
  std::string name{};
  std::string unit{};
  std::optional<std::string> description{};
  std::optional<std::string> taxLabel{};
  std::optional<Decimal> quantity{};
  std::optional<Decimal> unitPrice{};
  std::optional<Decimal> total{};
};

struct PaymentStatus {
  Date asOf{};
  std::vector<std::pair<Date, Decimal>> payments{};  // oldest first
  Decimal open{};
};

// A row of the sums block that replaces the totals (reminders).
struct PdfSum {
  std::string caption{};
  Decimal amount{};
  bool highlighted = false;
};

// A table of plain texts drawn in place of the positions (the invoices of a collective
// reminder), in the style of the layout's positions table.
struct PdfListColumn {
  std::string caption{};
  double width = 0;  // points; 0: a share of what the fixed columns leave
  bool right = false;
  bool figures = false;  // amounts and dates: tabular digits
};
struct PdfList {
  std::vector<PdfListColumn> columns{};
  std::vector<std::vector<std::string>> rows{};
};

// A progress invoice a final invoice deducts: what it billed, net and VAT per group, as
// § 14 Abs. 5 UStG asks the final invoice to show.
struct PdfPrepayment {
  std::string number{};
  std::optional<Date> date{};
  std::vector<TaxBreakdown> groups{};  // basis and tax of the part deducted
};

struct PdfOptions {
  std::optional<std::string> title{};
  std::optional<std::string> headText{};
  std::optional<std::string> footText{};
  std::string numberLabel = "Rechnungsnummer";
  std::string dateLabel = "Rechnungsdatum";
  std::optional<std::vector<PdfRow>> rows{};  // absent: from the invoice lines; empty: no table
  bool showPrices = true;
  bool showTotals = true;
  bool showPaymentInfo = true;
  bool showServiceDate = true;
  std::vector<std::pair<std::string, std::string>> extraMeta{};
  std::optional<std::vector<PdfSum>> sums{};
  std::optional<Bytes> logo{};
  std::optional<std::string> subject{};
  std::optional<std::string> customerNumber{};
  std::optional<std::string> bankName{};
  std::optional<std::string> signatureText{};
  std::string language = "de";
  std::optional<PaymentStatus> paymentStatus{};
  // A draft has no number to quote yet: no transfer request, no giro code.
  bool draft = false;
  // What the transfer request and the giro code ask for; absent: the payment status's open
  // amount, else the invoice's due payable (a reminder asks for its fee and interest too).
  std::optional<Decimal> amountDue{};
  // Quoted in the transfer request and the giro code; absent: the invoice number.
  std::optional<std::string> paymentReference{};
  // The payment block asks for the transfer in words; off where the letter's own text
  // asks already (a reminder), so that it is said once. The giro code stays.
  bool transferSentence = true;
  // The deducted progress invoices, shown with net and VAT when they add up to the invoice's
  // prepaid amount; otherwise the deduction is one gross row.
  std::vector<PdfPrepayment> prepayments{};
  // Drawn in place of the positions table when present.
  std::optional<PdfList> list{};
};

// Draws one document at a time: `build` keeps its options and layout in the object.
class InvoicePdf {
 public:
  explicit InvoicePdf(PdfResources resources);

  // The PDF/A-3B bytes of the document; with `embedXml` the invoice's CII XML is embedded as
  // "factur-x.xml", unless the e-invoice writers would refuse the invoice. What is left out
  // that way, and a logo or letterhead that cannot be decoded, is named in `warnings()`.
  std::string build(const Invoice& invoice, const PdfLayout& layout, const PdfOptions& options,
                    bool embedXml);
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The formats every part of the layouts shares.
  static std::string _group(std::string_view plainNumber);  // "-1234.5" gives "-1.234,5"
  static std::string _eur(const Decimal& v);                // 1.234,50 €
  static std::string _qty(const Decimal& v);                // 2,5; 1.234,125
  static std::string _pct(const Decimal& v);                // 19; 5,5
  static std::string _iban(std::string_view iban);          // groups of four
  static std::string _typeLabel(InvoiceType t);
  // The VAT cell: the rate text and " %" for the standard category, else a short label
  // ("0 %", "frei", "RC", "igL", "Ausf.", "n. stb.").
  static std::string _taxLabel(TaxCategory c, std::string_view rateText);
  // The long text of a category other than standard ("steuerfrei", ...); empty for standard.
  static std::string _categoryText(TaxCategory c);
  // The amount still to pay: the options' amount due, else the payment status's open amount,
  // else the due payable.
  Decimal _toPay(const Invoice& invoice) const;
  // What the payer quotes: the options' payment reference, else the invoice number.
  std::string _reference(const Invoice& invoice) const;
  // The EPC QR payload of the invoice.
  std::string _giroCode(const Invoice& invoice) const;

  // Classic layout formats: 1.234,50 EUR; the quantity cell "12,50 m²", "pauschal".
  static std::string _eurC(const Decimal& v);
  static std::string _qty(const Decimal& q, std::string_view unit, std::string_view language);
  // A text split at "**": the second, fourth … pieces bold; empty pieces dropped.
  static std::vector<pdf::Span> _bold(std::string_view text);

 private:
  // A row of the classic sums block, its amount already formatted.
  struct ClassicSum {
    std::string caption;
    std::string amount;
    bool accent = false;
    bool bold = false;
  };

  std::string _t(std::string_view text) const;
  // The document with fonts, margins and the page background (letterhead, fold marks).
  pdf::Document _document() const;
  bool _vatColumn(const Invoice& invoice) const;
  // The options' rows, or one row per invoice line.
  std::vector<PdfRow> _rows(const Invoice& invoice) const;
  pdf::Color _accent() const;
  pdf::Fonts fonts() const;
  pdf::ImagePtr decodeOrWarn(const std::optional<Bytes>& bytes, const char* what);

  pdf::BlockPtr _header(const Invoice& invoice);
  pdf::BlockPtr _info(const std::string& caption, const std::string& value) const;
  pdf::BlockPtr _statusNote() const;
  pdf::BlockPtr _positions(const Invoice& invoice) const;
  // The options' list table, in the style of the layout's positions table.
  pdf::BlockPtr _list(const PdfList& list) const;
  // The deduction rows of a final invoice: caption and negative amount, one a progress
  // invoice and VAT group; empty when the options' prepayments do not add up to it.
  std::vector<std::pair<std::string, Decimal>> _prepaymentRows(const Invoice& invoice) const;
  // Nothing to pay and money to give back: a final invoice whose progress invoices exceed it.
  bool _isCredit(const Invoice& invoice) const;
  // Whether the document asks for a transfer (and shows a giro code when it has an IBAN).
  bool _asksPayment(const Invoice& invoice) const;
  // The contact person's name to print: never the firm's name standing in for none.
  std::optional<std::string> _sellerContactName(const Invoice& invoice) const;
  pdf::BlockPtr _sumRow(const std::string& caption, const Decimal& amount, bool bold = false) const;
  pdf::BlockPtr _totals(const Invoice& invoice) const;
  pdf::BlockPtr _custom(const std::vector<PdfSum>& sums) const;
  pdf::BlockPtr _taxNotes(const Invoice& invoice) const;
  pdf::BlockPtr _payment(const Invoice& invoice) const;
  pdf::BlockPtr _signatureBlock(const std::string& text) const;
  pdf::BlockPtr _footer(const Invoice& invoice, const pdf::PageInfo& page) const;
  // The classic layout (pdf_classic.cpp).
  std::string _buildClassic(const Invoice& invoice, const std::string& title, bool embedXml);
  pdf::BlockPtr _classicHeader(const Invoice& invoice) const;
  pdf::BlockPtr _classicLogo(double bottom = 0) const;
  pdf::BlockPtr _classicText(std::string_view text, double size) const;
  static const Regex& _label();
  pdf::BlockPtr _classicTable(const Invoice& invoice) const;
  pdf::BlockPtr _classicSums(const std::vector<ClassicSum>& rows) const;
  std::vector<ClassicSum> _classicTotals(const Invoice& invoice) const;
  pdf::BlockPtr _classicFooter(const Invoice& invoice, const pdf::PageInfo& page) const;
  pdf::BlockPtr _giroCodeBlock(const Invoice& invoice, double size) const;

  std::string _finish(const std::string& pdf, const Invoice& invoice, const std::string& title,
                      bool embedXml) const;

  PdfResources resources_;
  PdfOptions options_{};
  PdfLayout layout_{};
  pdf::ImagePtr logo_;
  pdf::ImagePtr letterhead_;
  std::vector<std::string> warnings_;
};

}  // namespace korvane
