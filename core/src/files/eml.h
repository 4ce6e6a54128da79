#pragma once

// One Internet mail message (RFC 5322 with MIME) as the bytes of an ".eml"
// file: the sent copy of a mail, or a draft that a desktop mail program opens
// as unsent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"

namespace korvane {

// One attachment, or an inline image of an HTML body when `cid` is set.
struct MailAttachment {
  std::string name;
  std::string mime;
  Bytes data;
  std::optional<std::string> cid;

  friend bool operator==(const MailAttachment&, const MailAttachment&) = default;
};

// One recipient as typed in an address field.
struct MailAddress {
  std::string name;     // display name, empty when none was typed
  std::string address;  // the bare address that goes to the server

  friend bool operator==(const MailAddress&, const MailAddress&) = default;
};

// The entries of an address field: separated by "," or ";" outside quotes and
// angle brackets, blanks trimmed, empty entries dropped. Nothing is checked.
std::vector<std::string> splitAddressField(std::string_view field);
// One entry: "a@b.de", "Name <a@b.de>" or "\"Name, Firma\" <a@b.de>". Throws
// FormatError "Ungültige E-Mail-Adresse: " + entry when it is no address or
// could change what a server or program is told (a line break, a blank, a
// second "@", a leading "-").
MailAddress parseMailAddress(std::string_view entry);
// Every entry of the field parsed; throws as parseMailAddress.
std::vector<MailAddress> parseAddressList(std::string_view field);

struct EmlOptions {
  std::string fromName;  // the sender's display name
  bool draft = true;     // "X-Unsent: 1", no Date and Message-ID
};

struct EmlBuilder {
  // Checks nothing and never fails: an empty recipient field or subject and
  // a sender without "@" are written as they are. The sender address,
  // content types and content identifiers go out unencoded, with control
  // characters as blanks so that a line break cannot start a header of its
  // own. Display names, the subject and file names are cleaned and encoded;
  // addresses are never encoded. `to` and `cc` are address fields as typed
  // (see _addressList).
  static Bytes build(std::string_view to, std::string_view cc, std::string_view from,
                     std::string_view subject, std::string_view text,
                     const std::optional<std::string>& html,
                     const std::vector<MailAttachment>& attachments,
                     const EmlOptions& options = {});

  // Control characters (runs of U+0000..U+001F, U+007F) become one blank; trimmed.
  static std::string _clean(std::string_view value);
  // The cleaned value, or RFC 2047 encoded words of at most 75 characters
  // each, separated by blanks, when it holds a non-ASCII character.
  static std::string _enc(std::string_view value);
  // An address field as typed ("Max Müller <max@firma.de>; b@c.de") as the
  // header value: the entries joined with ", ", only the display names
  // encoded (or quoted when they hold specials); an entry that is no address
  // (parseMailAddress) is written as typed, through _enc.
  static std::string _addressList(std::string_view list);
  // Base64 in lines of 76 characters, each ending with CR LF.
  static std::string _b64Lines(const std::uint8_t* data, std::size_t size);

  // "<kind label>_<number or Entwurf>.eml" with blanks, path separators and
  // the characters file systems reserve replaced by "_".
  static std::string fileName(std::string_view kindLabel, std::string_view number);
};

// Date text of a "Date" header: Sun, 01 Mar 2026 07:05:09 +0100. A local
// value takes the machine's offset at that time, a UTC value +0000.
std::string rfc2822(const LocalDateTime& t);
// The same with an explicit offset from UTC in minutes.
std::string rfc2822(const LocalDateTime& t, int offsetMinutes);

}  // namespace korvane
