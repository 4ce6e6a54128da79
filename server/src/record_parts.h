#pragma once

// Records carried in parts (core/src/sync/record_parts.h): the uploads a
// device sends part by part, checked whole once the last part is in, and
// what a push and a pull page take of them. A part is kept in a row of its
// own, so that no request holds more of a record than one part; the log
// row of such a record holds the upload's id as a JSON text instead of the
// record.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/json.h"
#include "core/src/sync/record_parts.h"
#include "server/src/db.h"
#include "server/src/sync_store.h"

namespace korvane::server {

// A request about parts refused, with its status and German reason.
class PartRefused : public std::runtime_error {
 public:
  PartRefused(int status, const std::string& message)
      : std::runtime_error(message), status(status) {}
  int status;
};

// A JSON text checked as it arrives in pieces, holding no more than its open
// levels: one object, nested at most kJsonDepthLimit deep, in UTF-8, its
// numbers within a double's range, as the devices' reader takes it. Tells
// whether its top level marks it sealed ("_e2e" a positive integer, the last
// one counting). PartRefused (400) at the first fault.
class JsonTextCheck {
 public:
  void add(std::string_view piece);
  // After the last piece: the object must be closed.
  void finish();
  bool sealed() const { return sealed_; }

 private:
  enum class Want : std::uint8_t { value, firstKey, key, colon, next, firstValue, end };
  enum class Token : std::uint8_t { none, string, number, literal };
  enum class Num : std::uint8_t { minus, zero, digits, dot, frac, e, eSign, exp };

  [[noreturn]] void fail(const std::string& what) const;
  void step(unsigned char c);
  void structural(unsigned char c);
  void beginValue(unsigned char c);
  void open(char level);
  void close();
  void afterValue();
  void stringByte(unsigned char c);
  void escaped();
  void keyChar(std::uint32_t c);
  void endString();
  bool numberByte(unsigned char c);
  void digit(unsigned char c, bool integerPart);
  bool beyondDouble() const;
  void endNumber();

  std::vector<char> levels_{};
  Want want_ = Want::value;
  Token token_ = Token::none;
  std::uint64_t at_ = 0;  // bytes read
  // In a string.
  bool key_ = false;     // the string is a key
  bool topKey_ = false;  // a key of the top level, spelled out in `name_`
  std::string name_{};
  bool nameLong_ = false;
  bool escape_ = false;
  int hex_ = 0;  // hex digits of \u still to come
  std::uint32_t code_ = 0;
  int low_ = 0;  // after a high surrogate: 1 wants '\', 2 'u', 3 its digits
  int utf8Left_ = 0;
  unsigned char utf8Low_ = 0x80, utf8High_ = 0xBF;
  // In a number, and the value of a top-level "_e2e".
  Num num_ = Num::minus;
  bool mark_ = false;  // the value read is the top level's "_e2e"
  bool markNext_ = false;
  bool whole_ = true;  // no sign, fraction or exponent
  std::uint64_t value_ = 0;
  bool overflow_ = false;
  // The number's size: its first significant digits, how many of them stand
  // before the point or, where none does, how many zeros follow it before
  // the first, and the exponent (held at kExponentHeld at most).
  std::string digits_{};
  std::uint64_t integerDigits_ = 0;
  std::uint64_t zerosAfterPoint_ = 0;
  std::int64_t exponent_ = 0;
  bool exponentNegative_ = false;
  // In true, false or null.
  const char* literal_ = nullptr;
  bool sealed_ = false;
};

// The most one login's unfinished uploads (those no push has named yet) may
// announce together, each at least one part: what its largest record
// needs. A first part beyond it is refused with 507.
inline constexpr std::size_t kOpenUploadBytes = kMaxPartedBytes;

// POST /api/v1/parts?upload=&device=&entity=&id=&count=&bytes=&sha256=&part=
// with the part's text as the body, as it stands in the record's text: one
// part of an upload, the upload's facts in the address (percent-encoded).
// Checked against the user's role and the bound of its unfinished uploads
// at the upload's first part; a part is at most kPartBytes, and the parts
// together at most what the upload announced. The part that
// completes it has the whole checked (size, hash, JSON). Gives
// {"upload", "complete"}.
Json receivePart(Db& db, const UserRow& user, std::string_view query, const std::string& text,
                 std::int64_t now);
// GET /api/v1/parts?upload=ID: the parts held of the user's own upload,
// {"upload", "parts": [numbers], "complete"}; none held for an unknown one.
// GET /api/v1/parts?upload=ID&part=N: one part of a stored record (or of
// the user's own upload), its text as the answer's body.
std::string answerParts(Db& db, const UserRow& user, std::string_view query);

// An upload as a push names it.
struct UploadRow {
  std::string userId{};
  std::string entity{};
  std::string rid{};
  bool complete = false;
  bool sealed = false;
};
bool validUploadId(std::string_view id);
// Why a push may not name that upload for its record: the server's mode, or
// what the user's role may write now; none when it may.
std::optional<std::string> partedRefusal(const UploadRow& upload, const std::string& role,
                                         const std::string& entity, const std::string& id,
                                         bool sealedServer);
std::map<std::string, UploadRow> uploadsNamed(Tx& tx, const std::vector<std::string>& ids);
// The uploads now stand in the log: every device may fetch their parts.
void commitUploads(Tx& tx, const std::vector<std::string>& ids);
// A pull page's "parts" of the record stored as the upload `id`:
// {"upload", "count", "bytes", "sha256"}; none when the upload is gone.
std::optional<std::string> partsOf(Tx& tx, const std::string& id);

// The uploads no push has named yet, per login: how many, and the bytes
// their parts take in the database.
struct OpenUploads {
  std::string userId{};
  std::int64_t count = 0;
  std::int64_t bytes = 0;
};
std::vector<OpenUploads> openUploads(Tx& tx);

}  // namespace korvane::server
