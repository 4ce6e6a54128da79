#pragma once

// A sales document that comes from outside the device (a push to the sync
// server, the server's own log) read by the record's own readers, member by
// member: each member's type is decided once, for every route that reads
// it, and a member of the wrong type is refused in German, named as the
// document editor names it ("Position 1: Menge „NaN“ ist keine Zahl.").

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

// The editor's names of a position and of the figures finalising bounds.
namespace doc_names {
inline constexpr std::string_view position = "Position";
inline constexpr std::string_view quantity = "Menge";
inline constexpr std::string_view price = "Einzelpreis";
inline constexpr std::string_view discount = "Rabatt";
inline constexpr std::string_view docDiscount = "Gesamtrabatt";
}  // namespace doc_names

// The members every copy of a document keeps readable, a sealed one too.
struct DocHead {
  std::string id;
  DocType type = DocType::invoice;
  DocStatus status = DocStatus::draft;
  std::optional<std::string> number{};
  std::optional<LocalDateTime> date{};
  std::optional<LocalDateTime> finalizedAt{};  // set means final
  std::optional<std::string> cancelsId{};
  std::optional<std::string> sourceDocId{};
  std::optional<std::string> cancelledById{};

  bool finalised() const { return finalizedAt.has_value(); }
};

// FormatError naming the first of those members that is missing where it
// is required or of the wrong type.
DocHead readDocHead(const Json& doc);

// The whole document as SalesDoc::fromJson reads it; FormatError naming the
// first member that reader would refuse.
SalesDoc readDoc(const Json& doc);

// What of the document in `text` no change of a finalised one may touch, as
// a digest: two texts give the same digest exactly where
// readDoc(parseJsonBounded(text)).fixedContent() gives the same text, and a
// text that reading refuses is refused with the same error (parse_error,
// JsonTooDeep, or FormatError in the same words). Read a member at a time:
// of a document of many megabytes it holds one position and one long text at
// most, never the whole tree.
std::string fixedContentDigest(std::string_view text);

}  // namespace korvane
