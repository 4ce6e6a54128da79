/*
 * Writes contacts as vCard text and computes the SHA-256 digest of content. contactsToVcf fills a
 * Card for the contact and then one for each person with a name, and writeCard turns it into
 * lines. Values are escaped before a line is folded, so the 75 octets count the escaped text. The
 * digest functions share no state with the vCard code.
 */
#include "core/src/files/extras.h"

#include <openssl/sha.h>

#include <optional>

namespace korvane {
namespace {

// Line ends first made uniform, so that a CR never stands raw in a card.
std::string vcfEscape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ',':
        out += "\\,";
        break;
      case ';':
        out += "\\;";
        break;
      case '\r':
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Holds what differs between the card of a contact and those of its persons; address, website and
// tags come from the ContactRecord. contactsToVcf fills it by position for persons, so the order
// of the fields matters.
struct Card {
  std::string fn, first, last;
  std::optional<std::string> org;
  std::string title, email, phone, mobile, note;
};

// Lines longer than 75 octets are folded: CR LF and a space before the rest
// (RFC 6350 3.2). A fold never falls inside a UTF-8 sequence, so every
// physical line stays valid UTF-8 on its own.
void foldedLine(std::string& out, std::string_view s) {
  constexpr std::size_t kMax = 75;
  std::size_t room = kMax;
  while (s.size() > room) {
    // s[cut] would be the first byte of the next line and exists because s is longer than room.
    // 200 ASCII octets give pieces of 75, 74 and 51.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = room;  // not UTF-8 after all: cut where it falls
    (out += s.substr(0, cut)) += "\r\n ";
    s.remove_prefix(cut);
    room = kMax - 1;  // the leading space counts
  }
  (out += s) += "\r\n";
}

void writeCard(std::string& out, const Card& c, const ContactRecord& contact) {
  auto line = [&out](std::string_view s) { foldedLine(out, s); };
  auto prop = [&line](std::string_view name, std::string_view value) {
    if (!value.empty()) line(std::string(name) + vcfEscape(value));
  };
  line("BEGIN:VCARD");
  line("VERSION:3.0");
  // FN and N are written even when empty, since version 3.0 requires both; prop leaves empty
  // values out.
  line("FN:" + vcfEscape(c.fn));
  line("N:" + vcfEscape(c.last) + ";" + vcfEscape(c.first) + ";;;");
  if (c.org) prop("ORG:", *c.org);
  prop("TITLE:", c.title);
  prop("EMAIL;TYPE=INTERNET,WORK:", c.email);
  prop("TEL;TYPE=WORK,VOICE:", c.phone);
  prop("TEL;TYPE=CELL:", c.mobile);
  // The fields have fixed places: post box (empty), extra line, street, city, region (empty),
  // postcode, country. A postcode alone writes no address.
  if (!contact.street.empty() || !contact.city.empty())
    line("ADR;TYPE=WORK:;" + vcfEscape(contact.addressExtra) + ";" + vcfEscape(contact.street) +
         ";" + vcfEscape(contact.city) + ";;" + vcfEscape(contact.postcode) + ";" +
         vcfEscape(contact.countryCode));
  prop("URL:", contact.website);
  if (!contact.tags.empty()) {
    std::string tags;
    // The bare comma separates tags and one inside a tag is escaped: "A,B" and "C" give A\,B,C.
    for (const std::string& t : contact.tags) (tags += tags.empty() ? "" : ",") += vcfEscape(t);
    line("CATEGORIES:" + tags);
  }
  prop("NOTE:", c.note);
  line("END:VCARD");
}

}  // namespace

std::string contactsToVcf(const std::vector<ContactRecord>& contacts) {
  std::string out;
  for (const ContactRecord& c : contacts) {
    Card card;
    card.fn = c.name.empty() ? "(ohne Namen)" : c.name;
    // The name of a private contact is a single field, so it goes whole into the family name.
    if (c.isCompany)
      card.org = c.name;
    else
      card.last = c.name;
    card.email = c.invoiceEmail.empty() ? c.email : c.invoiceEmail;
    card.phone = c.phone;
    if (!c.number.empty()) card.note = "Kundennummer " + c.number;
    if (!c.notes.empty()) (card.note += card.note.empty() ? "" : "\n") += c.notes;
    writeCard(out, card, c);

    for (const ContactPerson& p : c.persons) {
      std::string fn = p.firstName;
      if (!p.lastName.empty()) (fn += fn.empty() ? "" : " ") += p.lastName;
      // A person with neither first nor last name gets no card.
      if (fn.empty()) continue;
      Card person{fn, p.firstName, p.lastName, c.name, p.position, p.email, p.phone, p.mobile, ""};
      writeCard(out, person, c);
    }
  }
  return out;
}

std::string fileSha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  // The high half comes first: 0x2F gives "2f".
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::string fileSha256Hex(const Bytes& bytes) {
  return fileSha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace korvane
