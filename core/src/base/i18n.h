#pragma once

// The English texts of documents whose language is "en"; every other
// language prints German.

#include <string>
#include <string_view>

namespace korvane {

// The English entry for a German word of the document table when `language`
// is "en"; in every other case the text unchanged. The lookup is exact.
std::string tr(std::string_view text, std::string_view language);

// The sentences of a document that carry values. Arguments come formatted
// (dates day.month.year, amounts German).
struct DocPhrases {
  std::string language = "de";

  bool en() const { return language == "en"; }

  std::string payableBy(std::string_view date) const;
  std::string skonto(long long days, std::string_view percent) const;
  std::string pleaseTransfer(std::string_view amount, std::string_view number) const;
  std::string pleaseTransferBy(std::string_view amount, std::string_view date) const;
  std::string offerSignature(std::string_view company, std::string_view number,
                             std::string_view date, std::string_view gross) const;
};

}  // namespace korvane
