/*
 * Builds the signature below a mail, either from the company settings or from signature files of
 * Outlook. fromOutlook decodes the files, strips Office markup, points images at content ids and
 * settles the plain text; toJson and fromJson store and reload the result, and htmlWith places it
 * under a body. For the settings, _lines and _legal supply the same content to text and html, and
 * logo supplies the image. The markup refers to these images by cid, so they have to travel as
 * attachments of the same mail.
 */
#include "core/src/files/mail_signature.h"

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

// Expects the label in lower case, as decodeText passes it; "Latin1" would not be found.
bool isWindows1252Label(const std::string& lower) {
  // The labels that mail and web readers decode as Windows-1252.
  static const char* const kLabels[] = {"windows-1252", "cp1252",    "x-cp1252", "iso-8859-1",
                                        "iso8859-1",    "latin1",    "l1",       "us-ascii",
                                        "ascii",        "iso_8859-1"};
  return std::find(std::begin(kLabels), std::end(kLabels), lower) != std::end(kLabels);
}

// With left false only the end is trimmed, which lets bodyParagraphs keep an indent on the first
// line.
std::string trimText(std::string_view s, bool left = true) {
  return std::string(left ? trimSpace(s) : trimSpaceEnd(s));
}

// The search goes on behind the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty, since it would then be found at every
// position.
std::string replaceText(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
  return s;
}

// "Firma%20Logo.png" becomes "Firma Logo.png". A percent sign without two hexadecimal digits after
// it throws, which also ends fromOutlook, even if the image is not among its files.
std::string percentDecode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      bytes += s[i];
      continue;
    }
    // Both digits have to lie inside the string: for a value ending in "%4" hi stays -1, lo
    // follows, and the exception is thrown.
    int hi = i + 2 < s.size() ? hex(s[i + 1]) : -1;
    int lo = hi >= 0 ? hex(s[i + 2]) : -1;
    if (lo < 0)
      throw FormatError("Ungültige Prozent-Kodierung in der Bildquelle \"" + std::string(s) + "\"");
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Decoding waits for all the bytes, since one character may take several escapes: %C3%BC is a
  // single ü.
  return lenientUtf8(bytes);
}

std::string bodyParagraphs(std::string_view body) {
  static const Regex kBreaks("\\n{2,}");
  // Line ends become LF first; in CR LF CR LF no two LF stand side by side, and the paragraph
  // break would be missed.
  std::string text = trimText(replaceText(std::string(body), "\r\n", "\n"), false);
  std::string out;
  // Escaping comes before the br tags go in, or they would show as text. "Hallo", a blank line,
  // "A" and "B" on lines of their own give two paragraphs, the second with one br.
  for (const std::string& piece : kBreaks.split(text))
    out += R"(<p style="margin:0 0 12px 0">)" +
           replaceText(MailSignature::_esc(piece), "\n", "<br>") + "</p>";
  return out;
}

// Takes finished markup and puts it in as it is, so plain text has to be escaped by the caller.
std::string htmlFrame(const std::string& content) {
  return R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>)"
         R"(<body style="font-family:Arial,Helvetica,sans-serif;font-size:14px;color:#222222">)" +
         content + "</body></html>";
}

}  // namespace

// A byte order mark wins over the declared charset, since it describes the bytes actually present.
// Only without one does the label count, and Windows-1252 is the last resort for a label that
// decodeCharset gives no text for.
std::string CustomSignature::decodeText(const Bytes& bytes, const std::optional<std::string>& cs) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    std::u16string units;
    // The low byte comes first: 41 00 gives 0x0041, "A". The test i + 1 < n drops an odd last byte
    // instead of reading past the end.
    for (std::size_t i = 2; i + 1 < n; i += 2)
      units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    std::string out;
    icu::UnicodeString(units.data(), static_cast<std::int32_t>(units.size())).toUTF8String(out);
    return out;
  }
  std::string_view view(reinterpret_cast<const char*>(p), n);
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return lenientUtf8(view.substr(3));
  std::string lower = cs ? lowerText(*cs) : "";
  if (lower.find("utf-8") != std::string::npos) return lenientUtf8(view);
  // Without a label nothing tells the encoding, so Windows-1252 is only the alternative handed to
  // utf8Or, not the first choice.
  if (lower.empty()) return utf8Or(view, CodePage::windows1252);
  if (!isWindows1252Label(lower))
    if (auto text = decodeCharset(lower, view)) return *text;
  return decodeCodePage(view, CodePage::windows1252);
}

std::string CustomSignature::_mime(std::string_view fileName) {
  std::string lower = lowerText(fileName);
  // The size test comes first because the subtraction would wrap round for a name shorter than the
  // ending.
  auto endsWith = [&lower](std::string_view e) {
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".png")) return "image/png";
  if (endsWith(".gif")) return "image/gif";
  return "image/jpeg";
}

// Without an object or with blank html there is no signature, and the result is empty. An image
// entry that is no object is skipped, but one whose name, mime or data is no text throws
// TypeError, so a caller has to expect both outcomes.
std::optional<CustomSignature> CustomSignature::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const Json& html = field(v, "html");
  if (!html.is_string() || trimText(html.get_ref<const std::string&>()).empty())
    return std::nullopt;
  CustomSignature s;
  s.html = html.get<std::string>();
  s.text = readText(v, "text");
  s.source = readText(v, "source");
  const Json& images = field(v, "images");
  if (images.is_array()) {
    for (const Json& e : images) {
      if (!e.is_object()) continue;
      auto text = [&e](const char* key) {
        const Json& f = field(e, key);
        if (!f.is_string())
          throw TypeError("Signaturbild: Feld \"" + std::string(key) + "\" ist kein Text");
        return f.get<std::string>();
      };
      s.images.push_back(MailAttachment{text("name"), text("mime"), base64Decode(text("data")),
                                        readOptText(e, "cid")});
    }
  }
  return s;
}

Json CustomSignature::toJson() const {
  // The local array hides the member of the same name, hence this->images in the loop. The keys
  // are the ones fromJson reads, and an image without a cid gets an explicit null.
  Json images = Json::array();
  for (const MailAttachment& a : this->images)
    images.push_back(Json{{"name", a.name},
                          {"mime", a.mime},
                          {"cid", a.cid ? Json(*a.cid) : Json(nullptr)},
                          {"data", base64Encode(a.data)}});
  return Json{{"html", html}, {"text", text}, {"source", source}, {"images", images}};
}

CustomSignature CustomSignature::fromOutlook(
    const Bytes& htm, const std::vector<std::pair<std::string, Bytes>>& imageFiles,
    std::string source, const std::optional<Bytes>& txt) {
  static const Regex kCharset("charset=\"?([A-Za-z0-9_-]+)", Regex::kIgnoreCase);
  // The content group is greedy and runs to the last closing body tag, while the patterns for
  // comments below are lazy and stop at the first end mark, so text between two comments survives.
  static const Regex kBody("<body[^>]*>(.*)</body>", Regex::kIgnoreCase | Regex::kDotAll);
  static const Regex kConditional("<!--\\[if[^\\]]*\\]>.*?<!\\[endif\\]-->", Regex::kDotAll);
  static const Regex kMarkers("<!\\[if[^\\]]*\\]>|<!\\[endif\\]>");
  static const Regex kComment("<!--.*?-->", Regex::kDotAll);
  static const Regex kOfficeP("</?o:p>");
  static const Regex kMsoClass("<p class=\"?Mso\\w+\"?", Regex::kIgnoreCase);
  static const Regex kWordSection("<div class=\"?WordSection\\d+\"?>", Regex::kIgnoreCase);
  static const Regex kShapes("\\s+v:shapes=(?:\"[^\"]*\"|'[^']*'|\\S+)");
  // Group 1 holds a value in double quotes, group 2 one in single quotes. The match ends with the
  // closing quote, so the rest of the tag is left alone by the replacement.
  static const Regex kImg("<img(?!\\w)[^>]*?(?<=\\W)src=(?:\"([^\"]*)\"|'([^']*)')",
                          Regex::kIgnoreCase);
  static const Regex kBlankLines("\\n\\s*\\n+");
  static const Regex kLineTags("<br\\s*/?>|</p>", Regex::kIgnoreCase);
  static const Regex kTag("<[^>]+>");
  static const Regex kManyLines("\\n{3,}");

  // 1. The declared charset, from the head read byte for byte.
  std::string head;
  // Latin-1 gives each byte one character, so an ASCII charset declaration can be read before the
  // encoding is known. In UTF-16 zero bytes stand between the letters and nothing matches, but
  // there decodeText goes by the byte order mark.
  head = decodeCodePage(std::string_view(reinterpret_cast<const char*>(htm.data()),
                                         std::min<std::size_t>(htm.size(), 2000)),
                        CodePage::latin1);
  std::optional<std::string> charset;
  if (auto m = kCharset.search(head)) charset = std::string(*m->groups[1]);

  // 2.-3. The text, and of it the body's content.
  std::string html = decodeText(htm, charset);
  // Without a body element the whole text is kept.
  if (auto m = kBody.search(html)) html = std::string(*m->groups[1]);

  // 4. Office markup that mail programs do not need.
  html = kConditional.replaceAll(html, "");
  html = kMarkers.replaceAll(html, "");
  html = kComment.replaceAll(html, "");
  html = kOfficeP.replaceAll(html, "");
  html = kMsoClass.replaceAll(html, "<p style=\"margin:0\"");
  // The section's div is replaced, not removed, because its closing tag stays in the text.
  html = kWordSection.replaceAll(html, "<div>");
  html = kShapes.replaceAll(html, "");

  // 5. Images by lower-cased file name, each referenced by a content id.
  std::map<std::string, std::pair<std::string, const Bytes*>> files;
  for (const auto& [name, data] : imageFiles) files[lowerText(name)] = {name, &data};
  std::vector<MailAttachment> images;
  // Remembers the id given to each file, so a picture used twice is attached once and both tags
  // share the id.
  std::map<std::string, std::string> cidOf;
  html = kImg.replaceAll(html, [&](const Regex::Match& m) {
    std::string_view value = m.groups[1] ? *m.groups[1] : *m.groups[2];
    std::string path = percentDecode(value);
    std::size_t slash = path.find_last_of("/\\");
    // Only the file name counts, as the folder in the path need not exist here:
    // "Firma-Dateien/Image001.png" is looked up as "image001.png".
    std::string key = lowerText(slash == std::string::npos ? path : path.substr(slash + 1));
    auto file = files.find(key);
    // An image that was not handed in, such as one on the web, keeps its tag unchanged.
    if (file == files.end()) return std::string(m.text());
    auto taken = cidOf.find(key);
    if (taken == cidOf.end()) {
      std::string cid = fmt::format("signatur{}@korvane", images.size() + 1);
      const auto& [name, data] = file->second;
      images.push_back(MailAttachment{name, _mime(name), *data, cid});
      taken = cidOf.emplace(key, cid).first;
    }
    std::string_view whole = m.text();
    // Cuts the quoted value off the match. With a.png in a match of 16 characters, 16 - 5 - 2 = 9
    // stay, up to the equals sign. The length is that of the raw value, since decoding may have
    // shortened path.
    return std::string(whole.substr(0, whole.size() - value.size() - 2)) +
           "\"cid:" + taken->second + "\"";
  });

  // 6. Blank lines folded.
  html = trimText(kBlankLines.replaceAll(html, "\n"));

  // 7. The plain text: the .txt file, or else derived from the HTML.
  std::string text;
  if (txt) {
    text = replaceText(decodeText(*txt), "\r\n", "\n");
    // No-break spaces become blanks before trimming, so that a file holding nothing else counts as
    // empty and the text is derived below.
    text = trimText(replaceText(text, "\u00A0", " "));
  }
  if (text.empty()) {
    // Line tags turn into LF before the other tags go, or all paragraphs would run together.
    text = kTag.replaceAll(kLineTags.replaceAll(html, "\n"), "");
    // The ampersand comes last: "&amp;nbsp;" stands for the visible text "&nbsp;" and must not
    // turn into a blank.
    text = replaceText(replaceText(text, "&nbsp;", " "), "&amp;", "&");
    text = trimText(kManyLines.replaceAll(text, "\n\n"));
  }
  // Two hyphens and a blank on a line of their own are the usual mark by which mail programs
  // recognise a signature; MailSignature::text starts with the same line.
  return CustomSignature{html, "-- \n" + text, std::move(images), std::move(source)};
}

std::string MailSignature::_esc(std::string_view text) { return escapeMarkup(text); }

namespace {

// The separator goes only between parts that are written: an empty postcode and "Berlin" give
// "Berlin" without a leading blank.
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// The order counts, since html sets the first remaining line in bold: the signer, or the company
// when no signer is given. Street "Hauptstr. 1", postcode "10115" and city "Berlin" give
// "Hauptstr. 1 · 10115 Berlin".
std::vector<std::string> MailSignature::_lines(const CompanySettings& s,
                                               std::string_view signerName) {
  std::string place = joinNonEmpty({s.postcode, s.city}, " ");
  std::vector<std::string> lines = {
      trimText(signerName),
      s.name,
      joinNonEmpty({s.street, place}, " · "),
      joinNonEmpty({s.phone.empty() ? "" : "Tel. " + s.phone, s.email, s.website.value_or("")},
                   " · "),
  };
  std::erase(lines, "");
  return lines;
}

// One entry for each line of the legal text that is not blank; trimming also takes off the CR of a
// CR LF. A missing text passes the loop once and adds nothing.
std::vector<std::string> MailSignature::_legal(const CompanySettings& s) {
  std::vector<std::string> out;
  std::string_view info = s.legalInfo ? std::string_view(*s.legalInfo) : std::string_view();
  for (std::size_t start = 0; start <= info.size();) {
    std::size_t end = std::min(info.find('\n', start), info.size());
    std::string line = trimText(info.substr(start, end - start));
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::string MailSignature::text(const CompanySettings& s, std::string_view signerName) {
  std::vector<std::string> all = {"-- "};
  for (auto& l : _lines(s, signerName)) all.push_back(l);
  for (auto& l : _legal(s)) all.push_back(l);
  std::string out;
  for (const std::string& l : all) (out += out.empty() ? "" : "\n") += l;
  return out;
}

// The type is told from the first bytes of the content. Missing, undecodable or unknown data gives
// no logo rather than an error, and html then leaves out the image cell.
std::optional<MailAttachment> MailSignature::logo(const CompanySettings& s) {
  if (!s.logoBase64 || s.logoBase64->empty()) return std::nullopt;
  Bytes data;
  try {
    data = base64Decode(*s.logoBase64);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  auto starts = [&data](std::size_t more, std::uint8_t a, std::uint8_t b) {
    // The size is tested before the bytes are read, so short data cannot be indexed past its end;
    // a PNG needs at least 9 bytes here, a JPEG 4 and a GIF 7.
    return data.size() > more && data[0] == a && data[1] == b;
  };
  const char *ext = nullptr, *mime = nullptr;
  if (starts(8, 0x89, 0x50)) {
    ext = "png", mime = "image/png";
  } else if (starts(3, 0xFF, 0xD8)) {
    ext = "jpg", mime = "image/jpeg";
  } else if (starts(6, 0x47, 0x49)) {
    ext = "gif", mime = "image/gif";
  } else {
    return std::nullopt;
  }
  return MailAttachment{std::string("firmenlogo.") + ext, mime, std::move(data),
                        "firmenlogo@korvane"};
}

// Settings and body are plain text and are escaped piece by piece. The image cell names the cid
// from logo, so the mail has to carry that attachment for the picture to show.
std::string MailSignature::html(std::string_view body, const CompanySettings& s,
                                std::string_view signerName) {
  std::string cells;
  if (auto img = logo(s))
    cells += R"(<td style="padding:12px 16px 0 0;vertical-align:top"><img src="cid:)" + *img->cid +
             R"(" alt=")" + _esc(s.name) +
             R"(" height="48" style="display:block;height:48px;width:auto;border:0"></td>)";
  cells += R"(<td style="padding-top:12px;vertical-align:top">)";
  std::vector<std::string> lines = _lines(s, signerName);
  for (std::size_t i = 0; i < lines.size(); ++i)
    cells += i == 0 ? "<strong>" + _esc(lines[i]) + "</strong><br>" : _esc(lines[i]) + "<br>";
  std::vector<std::string> legal = _legal(s);
  if (!legal.empty()) {
    cells += R"(<span style="color:#888888;font-size:11px">)";
    for (std::size_t i = 0; i < legal.size(); ++i) cells += (i ? "<br>" : "") + _esc(legal[i]);
    cells += "</span>";
  }
  cells += "</td>";
  return htmlFrame(
      bodyParagraphs(body) +
      R"(<table cellpadding="0" cellspacing="0" border="0" style="margin-top:18px;border-top:1px solid #d0d0d0;padding-top:12px;font-family:Arial,Helvetica,sans-serif;font-size:12px;color:#333333;line-height:1.45"><tr>)" +
      cells + "</tr></table>");
}

// The body is escaped, but custom.html goes in as the markup it is; its cid references need
// custom.images attached to the mail.
std::string MailSignature::htmlWith(std::string_view body, const CustomSignature& custom) {
  return htmlFrame(bodyParagraphs(body) + R"(<div style="margin-top:18px">)" + custom.html +
                   "</div>");
}

}  // namespace korvane
