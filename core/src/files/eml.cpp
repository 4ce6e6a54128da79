/*
 * Turns a mail into the bytes of one MIME message and reads the address fields that go into it.
 * EmlBuilder::build drives the work: it cleans and encodes the address and subject values, folds
 * them through header, and appends them and then the nested parts to one Message buffer, which it
 * copies out at the end. Text and attachment content go out as Base64 lines, which hold no hyphen
 * and so cannot look like a boundary line. Address fields pass through splitAddressField and
 * parseMailAddress; parseAddressList lets a FormatError out, while _addressList catches it and
 * keeps the entry.
 */
#include "core/src/files/eml.h"

#include <fmt/format.h>

#include <cstdlib>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

// Counts the characters of a line without its CR LF, the leading blank of a folded line included.
constexpr std::size_t kLineLimit = 78;
// 39 bytes are 52 Base64 characters: a word of 64 characters, which keeps
// even "Subject: " and the first word within 76.
constexpr std::size_t kWordBytes = 39;

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The bytes after the first of a UTF-8 character have the form 10xxxxxx: for ü, stored as C3 BC,
// the test is false for C3 and true for BC.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Cuts the text into pieces of at most 39 bytes, each a complete encoded word: 100 bytes with no
// character across a cut give 39, 39 and 22. The blank between two words gives header a place to
// fold.
std::string encodedWords(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The lower bound i + 1 in the loop below keeps at least one byte in each word, so the outer
    // loop advances even over a long run of stray continuation bytes.
    std::size_t end = std::min(s.size(), i + kWordBytes);
    // Never split a UTF-8 sequence between two words.
    while (end < s.size() && end > i + 1 && isContinuation(static_cast<unsigned char>(s[end])))
      --end;
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + base64Encode(s.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// Tells phrase whether a word can stand bare. A blank is not tested for, because phrase has
// already split the name at blanks.
bool isAtom(std::string_view word) {
  return !word.empty() && isAscii(word) &&
         word.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos;
}

// A display name. An ASCII one stays, quoted when it holds characters that
// would split or end the phrase. In a non-ASCII one, plain ASCII words stay
// and each run of the other words becomes encoded words: the blank between an
// encoded word and a plain word survives every reader, while readers differ
// on the blank between two encoded words.
std::string phrase(std::string_view raw) {
  std::string s = EmlBuilder::_clean(raw);
  if (isAscii(s)) {
    if (s.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return s;
    std::string q = "\"";
    // Only the quote and the backslash need a backslash before them inside quotes; a comma or a
    // bracket loses its special meaning there.
    for (char c : s) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }
  // The run keeps its inner blanks, so they travel inside the encoded text. For "Max Müller Söhne
  // GmbH", Max stays, "Müller Söhne" becomes one encoded word and GmbH stays.
  std::string out, run;
  auto append = [&out](const std::string& part) { (out += out.empty() ? "" : " ") += part; };
  auto flush = [&] {
    if (!run.empty()) append(encodedWords(run));
    run.clear();
  };
  for (std::size_t i = 0; i <= s.size();) {
    std::size_t sp = std::min(s.find(' ', i), s.size());
    std::string_view word = std::string_view(s).substr(i, sp - i);
    i = sp + 1;
    // Repeated blanks yield empty words and so shrink to one here, while an ASCII name above keeps
    // them.
    if (word.empty()) continue;
    if (isAtom(word)) {
      flush();
      append(std::string(word));
    } else {
      (run += run.empty() ? "" : " ") += word;
    }
  }
  // The last run has no plain word after it to flush it; without this call a name ending in
  // "Müller" would lose that word.
  flush();
  return out;
}

// "Name: value" folded at blanks so that lines stay within 78 characters
// where a blank allows it; unfolding gives the value back unchanged.
std::string header(std::string_view name, std::string_view value) {
  std::string out = std::string(name) + ": ";
  std::size_t lineLen = out.size();
  std::size_t i = 0;
  bool first = true;
  while (i <= value.size()) {
    std::size_t sp = value.find(' ', i);
    std::size_t end = sp == std::string_view::npos ? value.size() : sp;
    std::string_view word = value.substr(i, end - i);
    if (!first) {
      // An empty word stands between two adjacent blanks or at the end of the value; folding there
      // could leave a line of nothing but blanks. A word longer than the limit moves to a line of
      // its own and is not cut.
      if (!word.empty() && lineLen + 1 + word.size() > kLineLimit) {
        out += "\r\n";
        lineLen = 0;
      }
      // This is the blank from the value itself, now opening the folded line, so taking out the CR
      // LF restores the text.
      out += ' ';
      ++lineLen;
    }
    out += word;
    lineLen += word.size();
    first = false;
    if (sp == std::string_view::npos) break;
    i = sp + 1;
  }
  return out + "\r\n";
}

// Letters, digits and the listed marks stay, any other byte becomes a percent sign and two capital
// hexadecimal digits. Two calls turn ü into %C3%BC.
std::string percent2231(unsigned char c) {
  bool plain =
      (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
      std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  return plain ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
}

// `; param="name"` for an ASCII file name; a non-ASCII one goes as RFC 2231
// continuations (param*0*=UTF-8''...), which parsers read without defect,
// where an encoded word inside quotes is not allowed. Sections end between
// characters, since some readers decode each section on its own.
std::string fileParam(std::string_view param, const std::string& name) {
  // The name goes between the quotes without escaping, which relies on attachmentName having
  // replaced quotes and backslashes.
  if (isAscii(name)) return fmt::format("; {}=\"{}\"", param, name);
  std::vector<std::string> sections(1);
  for (std::size_t i = 0; i < name.size();) {
    std::string ch = percent2231(static_cast<unsigned char>(name[i++]));
    while (i < name.size() && isContinuation(static_cast<unsigned char>(name[i])))
      ch += percent2231(static_cast<unsigned char>(name[i++]));
    // Measured on the encoded text: ü counts six characters, so eight of them fill a section of 48
    // and the ninth opens the next. The UTF-8'' prefix of the first section is not counted.
    if (sections.back().size() + ch.size() > 48) sections.emplace_back();
    sections.back() += ch;
  }
  std::string out;
  for (std::size_t n = 0; n < sections.size(); ++n)
    out += fmt::format(";\r\n {}*{}*={}{}", param, n, n == 0 ? "UTF-8''" : "", sections[n]);
  return out;
}

std::string attachmentName(const std::string& raw) {
  std::string s = raw;
  for (char& c : s)
    if (c == '"' || c == '\\') c = '_';
  return EmlBuilder::_clean(s);
}

// Gives each LF a CR. An existing CR LF is not doubled, since its CR is dropped and added back at
// the LF; a CR without an LF after it stays.
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

std::string b64Lines(std::string_view s) {
  return EmlBuilder::_b64Lines(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::int64_t nowMicros() { return LocalDateTime::nowUtc().toEpochMicros(); }

// Collects the message as text. textPart and filePart end with CR LF even when the content is
// empty, so that the boundary written next starts at the beginning of a line.
class Message {
 public:
  void line(std::string_view s) { (out_ += s) += "\r\n"; }
  void boundary(const std::string& b) { line("--" + b); }
  void closing(const std::string& b) { line("--" + b + "--"); }
  void raw(std::string_view s) { out_ += s; }

  void textPart(std::string_view type, std::string_view body) {
    line(fmt::format("Content-Type: {}; charset=UTF-8", type));
    line("Content-Transfer-Encoding: base64");
    line("");
    raw(b64Lines(body));
  }

  void filePart(const MailAttachment& a, std::string_view disposition) {
    std::string name = attachmentName(a.name);
    raw("Content-Type: " + EmlBuilder::_clean(a.mime) + fileParam("name", name) + "\r\n");
    // The identifier is held without angle brackets, which are added here; the HTML refers to it
    // as "cid:" and the bare value.
    if (a.cid) line("Content-ID: <" + EmlBuilder::_clean(*a.cid) + ">");
    raw("Content-Disposition: " + std::string(disposition) + fileParam("filename", name) + "\r\n");
    line("Content-Transfer-Encoding: base64");
    line("");
    raw(EmlBuilder::_b64Lines(a.data.data(), a.data.size()));
  }

  Bytes bytes() const { return Bytes(out_.begin(), out_.end()); }

 private:
  std::string out_;
};

}  // namespace

std::vector<std::string> splitAddressField(std::string_view field) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string_view t = trimSpace(cur);
    if (!t.empty()) out.emplace_back(t);
    cur.clear();
  };
  bool quoted = false, angle = false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    // Inside quotes a backslash takes the next character with it, so that an escaped quote does
    // not end the quoted name.
    if (quoted && c == '\\' && i + 1 < field.size()) {
      cur += c;
      cur += field[++i];
      continue;
    }
    if (c == '"' && !angle) quoted = !quoted;
    if (!quoted && c == '<') angle = true;
    if (!quoted && c == '>') angle = false;
    if ((c == ',' || c == ';') && !quoted && !angle) {
      flush();
      continue;
    }
    cur += c;
  }
  flush();
  return out;
}

MailAddress parseMailAddress(std::string_view entry) {
  std::string_view e = trimSpace(entry);
  MailAddress out;
  std::string_view address = e;
  // The last opening bracket counts, so one inside the name does not start the address. For an
  // empty entry the search fails first and back() is not called.
  if (std::size_t lt = e.rfind('<'); lt != std::string_view::npos && e.back() == '>') {
    address = e.substr(lt + 1, e.size() - lt - 2);
    std::string_view name = trimSpace(e.substr(0, lt));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        // The bound i + 2 keeps the closing quote out: a backslash right before it is copied as
        // itself.
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        out.name += name[i];
      }
    } else {
      out.name = name;
    }
    out.name = EmlBuilder::_clean(out.name);
  }
  const std::size_t at = address.find('@');
  // The order matters: without an "@", as in an empty address, the first test decides and front()
  // is not reached.
  bool bad = at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
             address.find('@', at + 1) != std::string_view::npos || address.front() == '-';
  for (char ch : address) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F ||
        std::string_view(" <>()[],;:\\\"").find(ch) != std::string_view::npos)
      bad = true;
  }
  if (bad) throw FormatError("Ungültige E-Mail-Adresse: " + std::string(entry));
  out.address = address;
  return out;
}

std::vector<MailAddress> parseAddressList(std::string_view field) {
  std::vector<MailAddress> out;
  for (const std::string& entry : splitAddressField(field)) out.push_back(parseMailAddress(entry));
  return out;
}

// One blank replaces a whole run of control characters: "Hallo", CR LF, "Bcc: x" becomes "Hallo
// Bcc: x". Blanks beside the run are kept, and bytes from 0x80 up pass through, so UTF-8
// characters stay whole.
std::string EmlBuilder::_clean(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool inRun = false;
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      if (!inRun) out += ' ';
      inRun = true;
      continue;
    }
    inRun = false;
    out += ch;
  }
  std::size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

std::string EmlBuilder::_enc(std::string_view value) {
  // Cleaning comes before encoding, since a control character packed into Base64 would be back
  // after decoding.
  std::string s = _clean(value);
  return isAscii(s) ? s : encodedWords(s);
}

std::string EmlBuilder::_addressList(std::string_view list) {
  std::string out;
  for (const std::string& entry : splitAddressField(list)) {
    if (!out.empty()) out += ", ";
    try {
      const MailAddress a = parseMailAddress(entry);
      // The parser has taken quotes and escapes off the name; phrase decides afresh whether it
      // needs them.
      out += a.name.empty() ? a.address : phrase(a.name) + " <" + a.address + ">";
    } catch (const FormatError&) {
      // No address: a draft keeps what was typed, for the user to mend in
      // the mail program; the mail service refuses it before sending.
      out += _enc(entry);
    }
  }
  return out;
}

// A line of 76 characters carries 57 bytes. For 60 bytes the 80 characters make lines of 76 and 4,
// with line ends 84 characters, just what is reserved. Empty input gives no line.
std::string EmlBuilder::_b64Lines(const std::uint8_t* data, std::size_t size) {
  std::string b = base64Encode(data, size);
  std::string out;
  out.reserve(b.size() + b.size() / 76 * 2 + 2);
  for (std::size_t i = 0; i < b.size(); i += 76) {
    out.append(b, i, 76);
    out += "\r\n";
  }
  return out;
}

// "Rechnung" and "RE 2026/01" give "Rechnung_RE_2026_01.eml".
std::string EmlBuilder::fileName(std::string_view kindLabel, std::string_view number) {
  std::string s = std::string(kindLabel) + "_" + std::string(number.empty() ? "Entwurf" : number);
  for (char& c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view(" <>:\"/\\|?*").find(c) != std::string_view::npos)
      c = '_';
  }
  return s + ".eml";
}

Bytes EmlBuilder::build(std::string_view to, std::string_view cc, std::string_view fromText,
                        std::string_view subject, std::string_view text,
                        const std::optional<std::string>& html,
                        const std::vector<MailAttachment>& attachments, const EmlOptions& options) {
  // The writer never fails; a line break in what goes out unencoded must
  // still not start a header of its own.
  const std::string from = _clean(fromText);

  // One reading of the clock serves both the boundary and the Message-ID.
  std::int64_t micros = nowMicros();
  const std::string b = "----=_Korvane_" + std::to_string(micros);
  Message m;
  if (options.draft) {
    m.line("X-Unsent: 1");
  } else {
    m.line("Date: " + rfc2822(LocalDateTime::now()));
    std::string_view host = from;
    // Without an "@" the whole sender text stands as the host part.
    if (std::size_t at = from.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    m.line(fmt::format("Message-ID: <{}.korvane@{}>", micros, host));
  }
  std::string sender = options.fromName.empty()
                           ? std::string(from)
                           : phrase(options.fromName) + " <" + std::string(from) + ">";
  m.raw(header("From", sender));
  m.raw(header("To", _addressList(to)));
  // An empty Cc is left out, while To is written even when empty.
  if (!cc.empty()) m.raw(header("Cc", _addressList(cc)));
  m.raw(header("Subject", _enc(subject)));
  m.line("MIME-Version: 1.0");
  m.line("Content-Type: multipart/mixed; boundary=\"" + b + "\"");
  m.line("");

  std::string body = crlf(text);
  m.boundary(b);
  if (!html) {
    m.textPart("text/plain", body);
  } else {
    // With HTML the first part of the message is a related part. It holds an alternative part,
    // plain text before HTML because readers prefer the last form they can show, and then the
    // images the HTML refers to. Each inner part is closed before its outer one goes on.
    const std::string r = b + "_rel", a = b + "_alt";
    m.line("Content-Type: multipart/related; boundary=\"" + r + "\"");
    m.line("");
    m.boundary(r);
    m.line("Content-Type: multipart/alternative; boundary=\"" + a + "\"");
    m.line("");
    m.boundary(a);
    m.textPart("text/plain", body);
    m.boundary(a);
    m.textPart("text/html", *html);
    m.closing(a);
    for (const MailAttachment& att : attachments) {
      if (!att.cid) continue;
      m.boundary(r);
      m.filePart(att, "inline");
    }
    m.closing(r);
  }
  for (const MailAttachment& att : attachments) {
    // Attachments with a cid belong to the HTML branch above and are written only when html is
    // set.
    if (att.cid) continue;
    m.boundary(b);
    m.filePart(att, "attachment");
  }
  m.closing(b);
  return m.bytes();
}

// The tables are indexed with weekday() and month less one, so Monday has to be 1 and Sunday 7.
// The names are English whatever the system language, as the header format demands.
std::string rfc2822(const LocalDateTime& t, int offsetMinutes) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Date& d = t.date();
  // The sign is written apart, so that quotient and remainder are not negative: -90 gives 1 and
  // 30, written "-0130".
  int off = std::abs(offsetMinutes);
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} {}{:02}{:02}", kDays[d.weekday() - 1],
                     d.day, kMonths[d.month - 1], d.year, t.hour(), t.minute(), t.second(),
                     offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
}

std::string rfc2822(const LocalDateTime& t) {
  if (t.isUtc()) return rfc2822(t, 0);
  // The same clock reading is taken once as UTC and once as local time; the gap is the offset. For
  // 07:05:09 at +0100 the local reading is 06:05:09 UTC, and 3,600,000,000 microseconds divided by
  // 60,000,000 give 60 minutes.
  LocalDateTime civil(t.date(), t.hour(), t.minute(), t.second(), 0, true);
  LocalDateTime local(t.date(), t.hour(), t.minute(), t.second(), 0, false);
  auto offset = (civil.toEpochMicros() - local.toEpochMicros()) / 60'000'000;
  return rfc2822(t, static_cast<int>(offset));
}

}  // namespace korvane
