/*
 * Turns the pages of one transaction query into a single list, booked entries before pending ones.
 * MT940 pieces are first joined into one text per status, because a page may end in the middle of
 * a line, a field tag or a character; camt documents are decoded and parsed one by one. Each entry
 * function creates a RecordBudget and hands the same one to all its parser calls, so booked data
 * is charged before pending data.
 */
#include "fints/src/formats/statement_readers.h"

#include "core/src/base/text.h"
#include "fints/src/formats/camt.h"
#include "fints/src/formats/mt940.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

std::size_t markLength(std::string_view piece) {
  return piece.size() >= 3 && piece.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// ^-?:\d{2}[A-Z]?: at the start, read from at most six bytes behind the mark.
bool startsWithField(std::string_view piece) {
  // Six bytes hold the longest tag, such as "-:60F:". In ":61:" no letter follows the digits, so
  // the closing colon is looked for at index 3.
  std::string_view s = piece.substr(markLength(piece), 6);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  auto digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  if (i >= s.size() || s[i] != ':' || !digit(i + 1) || !digit(i + 2)) return false;
  i += 3;
  if (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i;
  return i < s.size() && s[i] == ':';
}

// The pieces joined as one text, a line break added only where a piece ends
// mid-line and the next begins with a field tag.
std::string joinedSwift(const std::vector<std::string>& pieces) {
  std::vector<std::string_view> kept;
  // Dropping pieces that are empty or hold a mark alone keeps p.back() in endsLine valid and lets
  // the tag test below see the next piece that has text.
  for (const std::string& p : pieces)
    if (p.size() > markLength(p)) kept.push_back(p);
  // A single line feed or carriage return in any piece settles the break for the whole text;
  // without one, "@@" is taken as the line break.
  bool lineFeeds = false;
  for (std::string_view p : kept)
    lineFeeds = lineFeeds || p.find_first_of("\n\r") != std::string_view::npos;
  const std::string_view separator = lineFeeds ? "\n" : "@@";
  auto endsLine = [&](std::string_view p) {
    return lineFeeds ? (p.back() == '\n' || p.back() == '\r')
                     : p.size() >= 2 && p.substr(p.size() - 2) == "@@";
  };
  std::vector<std::string_view> output;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    output.push_back(kept[i]);
    // ":20:A" followed by ":25:B" gets a separator between them, while ":8" followed by "6:x" is
    // joined directly and gives ":86:x" again.
    if (i + 1 < kept.size() && !endsLine(kept[i]) && startsWithField(kept[i + 1]))
      output.push_back(separator);
  }
  std::string whole;
  for (std::string_view p : output) whole += p.substr(markLength(p));
  // Tested on the joined text, since a character cut by a page boundary is invalid in both halves
  // but valid once they meet. If the test fails, each piece is decoded by itself, with its mark
  // still in place.
  if (isValidUtf8(whole)) return whole;
  std::string text;
  for (std::string_view p : output) text += decodeBankText(p);
  return text;
}

}  // namespace

std::vector<Transaction> mt940Transactions(const std::vector<std::string>& bookedPieces,
                                           const std::optional<std::string>& currency,
                                           const std::vector<std::string>& pendingPieces) {
  RecordBudget budget;
  std::vector<Transaction> out =
      mt940TransactionsOf(joinedSwift(bookedPieces), budget, currency, TransactionStatus::booked);
  for (auto& t : mt940TransactionsOf(joinedSwift(pendingPieces), budget, currency,
                                     TransactionStatus::pending))
    out.push_back(std::move(t));
  return out;
}

std::vector<Transaction> camtTransactions(const std::vector<std::string>& bookedDocuments,
                                          const std::vector<std::string>& pendingDocuments) {
  RecordBudget budget;
  std::vector<Transaction> out;
  auto read = [&](const std::vector<std::string>& docs, std::optional<TransactionStatus> status) {
    for (const std::string& d : docs)
      for (auto& s : Camt::_parse(decodeXmlText(d), status, budget))
        for (auto& t : s.transactions) out.push_back(std::move(t));
  };
  read(bookedDocuments, std::nullopt);
  read(pendingDocuments, TransactionStatus::pending);
  return out;
}

}  // namespace korvane::fints
