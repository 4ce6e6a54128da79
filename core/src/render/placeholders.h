#pragma once

// Placeholders in curly braces in subjects, head and foot texts and mail
// texts, filled from the document, its contact, its invoice and the firm.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class Books;
struct ContactRecord;
struct SalesDoc;

struct Placeholders {
  // `text` with every known placeholder replaced; `contact` may be null.
  static std::string fill(std::string_view text, const SalesDoc& doc, const Books& books,
                          const ContactRecord* contact);

  // One pass over `text`: each occurrence of a name of `values` (braces
  // included) is replaced by its value. Values are inserted as they are and
  // never scanned again, so a customer called "{IBAN}" stays "{IBAN}";
  // anything else in braces stays as written.
  static std::string substitute(
      std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values);
};

}  // namespace korvane
