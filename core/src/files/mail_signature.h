#pragma once

// Mail signatures: the one generated from the company settings, and the
// user's own HTML signature taken over from the desktop mail program.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/json.h"
#include "core/src/files/eml.h"
#include "core/src/model/company_settings.h"

namespace korvane {

struct CustomSignature {
  std::string html;                    // never empty
  std::string text;                    // an imported one begins with "-- \n"
  std::vector<MailAttachment> images;  // each with its cid
  std::string source;                  // "Outlook: <name>"; empty shows as "Eigene Signatur"

  // None when `value` is not a map or its "html" is empty after trimming;
  // an image without text "name", "mime" or "data", or with bad Base64, throws.
  static std::optional<CustomSignature> fromJson(const Json& value);
  Json toJson() const;

  // From the bytes of an ".htm" file, its images by file name (a later name
  // wins over an earlier one that differs only in case), the source label and
  // the ".txt" file when there is one. A malformed percent sequence in an
  // image source throws FormatError.
  static CustomSignature fromOutlook(const Bytes& htm,
                                     const std::vector<std::pair<std::string, Bytes>>& images,
                                     std::string source,
                                     const std::optional<Bytes>& txt = std::nullopt);

  // Text of a signature file: byte order marks first, then the declared
  // charset (UTF-8, the Windows-1252 family, or any other by its name through
  // ICU), without one UTF-8 when the bytes are valid, else Windows-1252.
  static std::string decodeText(const Bytes& bytes,
                                const std::optional<std::string>& charset = std::nullopt);

  // Content type of an image by its file name.
  static std::string _mime(std::string_view fileName);

  friend bool operator==(const CustomSignature&, const CustomSignature&) = default;
};

struct MailSignature {
  // "-- ", the signature lines and the legal lines, joined by line feeds.
  static std::string text(const CompanySettings& settings, std::string_view signerName);
  // A complete HTML document: the body as paragraphs, then the signature table.
  static std::string html(std::string_view body, const CompanySettings& settings,
                          std::string_view signerName);
  // A complete HTML document: the body as paragraphs, then the custom signature.
  static std::string htmlWith(std::string_view body, const CustomSignature& custom);
  // The company logo as inline image "firmenlogo.<ext>" with the content id
  // "firmenlogo@korvane"; none when absent, not Base64 or not PNG, JPEG or GIF.
  static std::optional<MailAttachment> logo(const CompanySettings& settings);

  // Signer, firm name, address line and contact line, empty ones left out.
  static std::vector<std::string> _lines(const CompanySettings& settings,
                                         std::string_view signerName);
  // The non-empty lines of the legal details, trimmed.
  static std::vector<std::string> _legal(const CompanySettings& settings);
  // "&" first, then "<", ">" and the double quote.
  static std::string _esc(std::string_view text);
};

}  // namespace korvane
