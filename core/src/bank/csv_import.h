#pragma once

// Contacts and articles from the CSV exports of other programs: separator
// and quoting detected, columns recognised by German and English header
// words, every data row a new, unsaved record.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/article.h"
#include "core/src/model/contact_record.h"

namespace korvane {

class CsvImporter {
 public:
  // The records of a CSV text, the header first; a quoted field may span
  // lines. The separator is the one of ";", "," and tab that splits the
  // first line most. A quote never closed fails with a FormatError naming
  // the line where its record starts.
  static std::vector<std::vector<std::string>> rows(std::string_view text);
  // FormatError "CSV enthält keine Datenzeilen" without a data row, and
  // one naming the line for control bytes (no text file) and for a header
  // without a name column. Rows without a name give no record; `unnamed`
  // counts them.
  std::vector<ContactRecord> contacts(std::string_view bytes, std::size_t* unnamed = nullptr) const;
  std::vector<Article> articles(std::string_view bytes, std::size_t* unnamed = nullptr) const;

  static std::string _decode(std::string_view bytes);
  // The column of the first candidate found, exactly and then as part of a
  // header field (lower case, only a-z, äöüß and digits), or -1.
  static int _col(const std::vector<std::string>& header,
                  std::initializer_list<std::string_view> candidates,
                  std::initializer_list<std::string_view> not_ = {});
};

}  // namespace korvane
