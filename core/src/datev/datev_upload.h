#pragma once

// Receipts sent straight into the consultant's DATEV data by e-mail. DATEV
// Upload Mail takes only PDF and TIFF attachments of limited size, so
// pictures and XML e-invoices become PDFs, names are made safe and unique
// per mail, and the files are split into mails by count and size. The PDF
// functions are synchronous; the upload dialog runs them on a worker.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/render/pdf_doc.h"

namespace korvane {

struct ReceivedInvoice;

// One file of an upload.
struct DatevUploadItem {
  std::string kind{};   // "doc" for an outgoing document, "expense" for a receipt
  std::string refId{};  // the document's or expense's identifier
  std::string fileName{};
  std::string label{};  // the dialog's row, named in messages
  std::string bytes{};
  bool incoming() const { return kind == "expense"; }
};

struct DatevUploadBatches {
  std::vector<std::vector<DatevUploadItem>> batches;
  std::vector<DatevUploadItem> tooLarge;  // no mail may carry these
};

struct DatevUpload {
  static constexpr std::size_t kMaxAttachments = 50;
  static constexpr std::size_t kMaxMailBytes = 14 * 1024 * 1024;
  static constexpr std::string_view kDomain = "uploadmail.datev.de";

  // The content tests, by the first bytes. The rest of the system takes
  // isPdf as its test for PDF content, so it stays inline here.
  static bool isPdf(std::string_view bytes) {
    return bytes.size() > 4 && bytes.substr(0, 4) == "%PDF";
  }
  static bool isTiff(std::string_view bytes);
  static bool isJpeg(std::string_view bytes);
  static bool isPng(std::string_view bytes);
  static bool isXml(std::string_view bytes);

  // A name that every mail program and DATEV take, with `extension`.
  static std::string safeName(std::string_view name, std::string_view extension);
  // The name and bytes to send, or none when DATEV would refuse the content
  // (also for a picture that does not decode and XML that is no e-invoice).
  static std::optional<std::pair<std::string, std::string>> convert(std::string_view name,
                                                                    std::string_view bytes,
                                                                    const pdf::Fonts& theme);
  // One A4 page showing the picture; none when it cannot be read. A JPEG
  // goes in as it is; a PNG is decoded once, under the renderer's pixel limit.
  static std::optional<std::string> imagePdf(std::string_view bytes);
  // A readable PDF of a received e-invoice with the XML attached as its source.
  static std::string eInvoicePdf(const ReceivedInvoice& invoice, std::string_view xmlBytes,
                                 const std::string& xmlName, const pdf::Fonts& theme);
  static std::string testPdf(std::string_view firmName, const LocalDateTime& time,
                             const pdf::Fonts& theme);
  // The problem with a configured address, or none (also for an empty one).
  static std::optional<std::string> checkAddress(std::string_view address);
};

// The items in mails of at most 50 files and 14 MiB, in their order.
DatevUploadBatches datevUploadBatches(std::vector<DatevUploadItem> items);
// The names of one mail, made unique without regard to case.
std::vector<std::string> datevUniqueNames(const std::vector<std::string>& names);

}  // namespace korvane
