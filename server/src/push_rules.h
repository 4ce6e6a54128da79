#pragma once

// What a push may change, judged change by change before anything is
// stored: the records the server's mode takes (plain or sealed, never the
// other), the records the user's role may write on a device, and for every
// role that a finalised document stays, keeps its number and its fixed
// content, and that no document number is carried twice in its range; the
// firm's settings only where finalising can number documents from them. A
// sealed record is judged by its store, its id and what stays readable of
// it (a document's number, type, date, status and links).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/json.h"
#include "core/src/model/doc_reader.h"
#include "core/src/sync/roles.h"
#include "server/src/db.h"
#include "server/src/push_reader.h"

namespace korvane::server {

class PushRules {
 public:
  // `list`: the push's changes as read; `texts`: their data as sent, none
  // for a deletion. Asks once for what the server holds of the push's
  // documents (see heldDocuments).
  PushRules(Tx& tx, const std::string& role, const Json& list, const PushTexts& texts);

  // Why change `index` is refused, as the device shows it after its key;
  // none when it may be stored. `sealedServer`: the encryption record is
  // in the log (or came earlier in this push).
  std::optional<std::string> refusal(std::size_t index, bool sealedServer);
  // Change `index` is stored: the push's later changes meet it, and its
  // number counts as carried.
  void stored(std::size_t index, const std::string& device, const std::string& at);
  // Keeps the numbers of the documents stored; once, after the last change.
  void finish();

 private:
  struct Doc;
  std::optional<Doc> incoming(std::size_t index) const;
  std::optional<std::string> companyRefusal(std::size_t index) const;

  Tx& tx_;
  Role role_;
  const Json& list_;
  const PushTexts& texts_;
  mutable std::vector<std::optional<Json>> tops_;  // of the push's documents, read once
  // Document id → its latest data: in the log (held in `logged_`) or in
  // this push; none where it was deleted.
  std::map<std::string, std::optional<std::string_view>> held_;
  std::map<std::string, std::string> logged_;
  // (range, number) → the document carrying it.
  std::map<std::pair<std::string, std::string>, std::string> numbers_;
  std::vector<Value> fresh_;  // rows for "numbers"
};

// The readable members of a stored version of a document; none where they
// do not read as a document's (a log from before pushes were read so):
// such a version is no finalised document that a rule protects.
std::optional<DocHead> storedHead(const Json& doc);

// Records that travel unsealed on every server: the encryption record and
// the key shares.
bool exemptFromSealing(const std::string& entity, const std::string& id);

// Why a record of that form is refused on a server in that mode; none when
// the mode takes it. A deletion (`data` null) is taken by both.
std::optional<std::string> modeRefusal(const std::string& entity, const std::string& id,
                                       const Json& data, bool sealedServer);

// The number range and number of a finalised, numbered document (plain or
// sealed); none for any other record.
std::optional<std::pair<std::string, std::string>> carriedNumber(const Json& doc);

// Enters the numbers the log's documents carry into "numbers", where they
// are missing (logs from before the server kept them, a restored backup).
void keepLogNumbers(Tx& tx);

// Before the log `logId` is archived: its finalised documents stay known
// by the place of their latest version in the archive, so that no rule
// that protects them ends with the log.
void keepFinalisedOf(Tx& tx, const std::string& logId);

// The latest version the server holds of each of these documents: the
// log's, or for one the log does not name, the version an archive kept of
// it finalised. None inside for a deletion; ids it holds nothing of are
// left out.
std::map<std::string, std::optional<std::string>> heldDocuments(Tx& tx,
                                                                const std::vector<Value>& ids);
// The bytes of those versions together, asked before they are read; on the
// database `engine` names.
std::size_t heldDocumentBytes(Tx& tx, const std::vector<Value>& ids, const std::string& engine);
// The ids of the documents a push's change list names, each once.
std::vector<Value> documentIds(const Json& list);

}  // namespace korvane::server
