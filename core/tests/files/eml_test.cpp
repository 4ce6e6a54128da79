#include "core/src/files/eml.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/tests/support/model_files.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using korvane::testing::readWithOracle;

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string headerBlock(const std::string& m) { return m.substr(0, m.find("\r\n\r\n") + 2); }

// The message with its time-dependent boundary replaced by "B".
std::string withBoundaryB(std::string m) {
  std::size_t at = m.find("----=_Korvane_");
  std::size_t end = m.find_first_not_of("0123456789", at + 14);
  std::string b = m.substr(at, end - at);
  for (std::size_t p; (p = m.find(b)) != std::string::npos;) m.replace(p, b.size(), "B");
  return m;
}

Json pythonReads(const Bytes& message, const std::string& file,
                 const std::string& topic = "model") {
  auto path = korvane::testing::writeOut(korvane::testing::testOutDir(topic) / file, message);
  auto py = readWithOracle("eml", path);
  EXPECT_EQ(py.exitCode, 0) << py.output;
  return py.exitCode == 0 ? Json::parse(py.output) : Json();
}

TEST(Eml, DraftAndSentHeaders) {
  std::string draft = str(EmlBuilder::build("a@b.de", "", "me@firma.de", "Hallo", "x", {}, {}));
  EXPECT_EQ(draft.rfind("X-Unsent: 1\r\nFrom: me@firma.de\r\nTo: a@b.de\r\nSubject: Hallo\r\n", 0),
            0u)
      << draft;
  EXPECT_EQ(draft.find("Date:"), std::string::npos);
  EXPECT_EQ(draft.find("Message-ID:"), std::string::npos);
  EXPECT_EQ(draft.find("Cc:"), std::string::npos);

  std::string sent = str(EmlBuilder::build("", "c@d.de", "me@firma.de", "", "", {}, {},
                                           {.fromName = "Bau GmbH", .draft = false}));
  std::string h = headerBlock(sent);
  EXPECT_EQ(h.find("X-Unsent"), std::string::npos);
  EXPECT_EQ(h.rfind("Date: ", 0), 0u);
  EXPECT_NE(h.find(".korvane@firma.de>\r\nFrom: Bau GmbH <me@firma.de>\r\nTo: \r\nCc: c@d.de\r\n"
                   "Subject: \r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="),
            std::string::npos)
      << h;
  EXPECT_NE(
      str(EmlBuilder::build("", "", "ohne-at", "", "", {}, {}, {.fromName = "", .draft = false}))
          .find(".korvane@ohne-at>"),
      std::string::npos);
}

TEST(Eml, SubjectAndNamesAreCleanedAndEncoded) {
  EXPECT_EQ(EmlBuilder::_enc("  Rechnung\t\n\rRE-1  "), "Rechnung RE-1");
  EXPECT_EQ(EmlBuilder::_enc("Grüße"), "=?UTF-8?B?R3LDvMOfZQ==?=");
  // A long subject becomes several words of at most 75 characters, split
  // between characters, on folded lines of at most 76.
  std::string subject;
  for (int i = 0; i < 12; ++i)
    subject += "Rechnung Nr. 2026-00" + std::to_string(i) + " für Müller ";
  std::string m = str(EmlBuilder::build("a@b.de", "", "me@x.de", subject, "", {}, {}));
  std::string h = headerBlock(m);
  std::size_t start = h.find("Subject: ");
  std::size_t end = h.find("\r\nMIME-Version");
  std::string folded = h.substr(start, end - start);
  std::string decoded;
  std::size_t pos = 0;
  for (std::size_t lineStart = 0; lineStart < folded.size();) {
    std::size_t lineEnd = folded.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = folded.size();
    EXPECT_LE(lineEnd - lineStart, 76u) << folded;
    lineStart = lineEnd + 2;
  }
  while ((pos = folded.find("=?UTF-8?B?", pos)) != std::string::npos) {
    std::size_t close = folded.find("?=", pos + 10);
    EXPECT_LE(close + 2 - pos, 75u);
    Bytes part = base64Decode(folded.substr(pos + 10, close - pos - 10));
    decoded.append(part.begin(), part.end());
    pos = close + 2;
  }
  EXPECT_EQ(decoded, EmlBuilder::_clean(subject));
}

TEST(Eml, OnlyDisplayNamesOfAddressListsAreEncoded) {
  struct Case {
    const char* typed;
    const char* written;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a@b.de", "a@b.de"},
           {"a@b.de,  c@d.de ,", "a@b.de, c@d.de"},
           {"Max Müller <max@mueller.de>", "Max =?UTF-8?B?TcO8bGxlcg==?= <max@mueller.de>"},
           {"\"Müller, Max\" <m@x.de>, b@c.de", "=?UTF-8?B?TcO8bGxlciw=?= Max <m@x.de>, b@c.de"},
           {"\"Bau, GmbH\" <info@bau.de>", "\"Bau, GmbH\" <info@bau.de>"},
           {"Jürgen <jürgen@münchen.de>", "=?UTF-8?B?SsO8cmdlbg==?= <jürgen@münchen.de>"},
           {"  <x@y.de>", "x@y.de"},
           {"Kunde Müller <mueller@kunde.de>; ; buchhaltung@kunde.de",
            "Kunde =?UTF-8?B?TcO8bGxlcg==?= <mueller@kunde.de>, buchhaltung@kunde.de"},
           {"\"Bau; Süd, GmbH\" <info@bau.de>;a@b.de;",
            "=?UTF-8?B?QmF1OyBTw7xkLA==?= GmbH <info@bau.de>, a@b.de"},
           {" ; , ", ""},
           {"", ""},
       })
    EXPECT_EQ(EmlBuilder::_addressList(c.typed), c.written) << c.typed;
}

// Refused with the entry named when the field is parsed (the mail service
// does before sending); a message built keeps the entry as typed.
TEST(Eml, InvalidRecipientsAreRefusedByTheParser) {
  for (std::string bad : {"mueller", "Kunde Müller <mueller>", "a@b.de c@d.de", "@kunde.de",
                          "kunde@", "a@b@c.de", "<a@b.de", "Name <a@b.de> x", "-oQ@x.de",
                          "a\r\nBcc: e@x.de", "\"Müller <m@x.de>; b@c.de"}) {
    SCOPED_TRACE(bad);
    try {
      parseAddressList("ok@x.de; " + bad);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), "Ungültige E-Mail-Adresse: " + bad);
    }
    const std::string h =
        headerBlock(str(EmlBuilder::build("ok@x.de", bad, "me@x.de", "s", "", {}, {})));
    EXPECT_NE(h.find("\r\nCc: "), std::string::npos);
    EXPECT_EQ(h.find("\r\nBcc"), std::string::npos) << h;
  }
  EXPECT_EQ(parseAddressList("\"Müller, Max\" <m@x.de>; b@c.de"),
            (std::vector<MailAddress>{{"Müller, Max", "m@x.de"}, {"", "b@c.de"}}));
}

// Every recipient field as typed, written as draft and as sent mail, and read
// by Python's email (policy default): no defects, every recipient there.
TEST(Eml, PythonEmailReadsEveryRecipient) {
  using Addrs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string file, to, cc;
    Addrs wantTo, wantCc;
  } cases[] = {
      {"semicolons",
       "Kunde Müller <mueller@kunde.de>; ; buchhaltung@kunde.de",
       "",
       {{"Kunde Müller", "mueller@kunde.de"}, {"", "buchhaltung@kunde.de"}},
       {}},
      {"mixed-separators",
       "a@kunde.de,b@kunde.de;;  c@kunde.de ,",
       "Büro Weiß <buero@kunde.de>; \"Lager; Süd, Halle 2\" <lager@kunde.de>",
       {{"", "a@kunde.de"}, {"", "b@kunde.de"}, {"", "c@kunde.de"}},
       {{"Büro Weiß", "buero@kunde.de"}, {"Lager; Süd, Halle 2", "lager@kunde.de"}}},
      {"specials",
       "\"O'Neil, \\\"Bau\\\"\" <o@x.de>; Straßen- und Tiefbau Süd GmbH & Co. KG <t@x.de>",
       "Dr. Ärztin <d@x.de>",
       {{"O'Neil, \"Bau\"", "o@x.de"}, {"Straßen- und Tiefbau Süd GmbH & Co. KG", "t@x.de"}},
       {{"Dr. Ärztin", "d@x.de"}}},
  };
  auto addrs = [](const Json& list) {
    Addrs out;
    if (list.is_array())
      for (const Json& a : list) out.emplace_back(a["name"], a["addr"]);
    return out;
  };
  for (const Case& c : cases) {
    for (bool draft : {true, false}) {
      SCOPED_TRACE(c.file + (draft ? " draft" : " sent"));
      Json r = pythonReads(EmlBuilder::build(c.to, c.cc, "me@firma.de", "Rechnung", "Text", {}, {},
                                             {.fromName = "Bau GmbH", .draft = draft}),
                           c.file + (draft ? ".draft.eml" : ".sent.eml"), "mail");
      ASSERT_FALSE(r.is_null());
      EXPECT_EQ(r["defects"], Json::array()) << r.dump(1);
      EXPECT_EQ(addrs(r["to"]), c.wantTo);
      EXPECT_EQ(addrs(r["cc"]), c.wantCc);
    }
  }
}

// The writer never fails, and no value starts a header of its own: a line
// break in the sender, a content type, a content identifier, a recipient, the
// subject or a display name becomes a blank.
TEST(Eml, LineBreaksCannotStartAHeader) {
  std::string m = str(
      EmlBuilder::build("a@b.de\r\nBcc: e@x.de", "c@d.de\nBcc: f@x.de", "me@x.de\r\nBcc: evil@x.de",
                        "Hallo\r\nBcc: g@x.de", "", std::string("<p>"),
                        {MailAttachment{"a.pdf", "application/pdf\nBcc: e@x.de", {}, {}},
                         MailAttachment{"l.png", "image/png", {}, "x\r\ny"}},
                        {.fromName = "Ich\r\nBcc: h@x.de", .draft = true}));
  EXPECT_EQ(m.find("\nBcc"), std::string::npos) << m;
  EXPECT_NE(m.find("Subject: Hallo Bcc: g@x.de\r\n"), std::string::npos) << m;
  EXPECT_NE(m.find("\r\nTo: a@b.de Bcc: e@x.de\r\n"), std::string::npos) << m;
  EXPECT_NE(m.find("Content-Type: application/pdf Bcc: e@x.de; name="), std::string::npos) << m;
  EXPECT_NE(m.find("Content-ID: <x y>"), std::string::npos) << m;
}

// A draft as the user left it: recipients with typos, an empty subject, a
// sender without "@". Written as they are, the addresses that are addresses
// encoded as ever, and Python's email finds exactly those headers.
TEST(Eml, ADraftWithTyposIsWrittenAsItIs) {
  const std::string m =
      str(EmlBuilder::build("Kunde Müller; buero@kunde.de, mueller@kunde", "Jürgen <j@x.de>; x@",
                            "ohne-at", "", "Text", {}, {}));
  EXPECT_EQ(headerBlock(m).substr(0, headerBlock(m).find("\r\nMIME-Version")),
            "X-Unsent: 1\r\nFrom: ohne-at\r\n"
            "To: =?UTF-8?B?S3VuZGUgTcO8bGxlcg==?=, buero@kunde.de, mueller@kunde\r\n"
            "Cc: =?UTF-8?B?SsO8cmdlbg==?= <j@x.de>, x@\r\nSubject: ");
  const auto file = korvane::testing::writeOut(
      korvane::testing::testOutDir("mail") / "draft-with-typos.eml", Bytes(m.begin(), m.end()));
  // Python's reader as the oracle, the header values as it decodes them.
  const std::string script = R"(
import sys, email, email.policy
msg = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
for name, value in msg.raw_items():
  parts = email.header.decode_header(value)
  print(name + '|' + ''.join(p.decode(c or 'ascii') if isinstance(p, bytes) else p for p, c in parts))
print('body|' + msg.get_body().get_content())
)";
  korvane::testing::ToolResult r = korvane::testing::runTool(
      korvane::testing::debianPython() + " -c " + korvane::testing::shellQuote(script) + " " +
      korvane::testing::shellQuote(file.string()));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output,
            "X-Unsent|1\nFrom|ohne-at\nTo|Kunde Müller, buero@kunde.de, mueller@kunde\n"
            "Cc|Jürgen <j@x.de>, x@\nSubject|\nMIME-Version|1.0\n"
            "Content-Type|multipart/mixed; boundary=\"" +
                m.substr(m.find("----=_Korvane_"),
                         m.find('"', m.find("----=_Korvane_")) - m.find("----=_Korvane_")) +
                "\"\nbody|Text\n");
}

TEST(Eml, PlainLayout) {
  Bytes pdf = {'%', 'P', 'D', 'F'};
  std::string m = withBoundaryB(
      str(EmlBuilder::build("a@b.de", "", "me@x.de", "S", "Zeile 1\nZeile 2\r\nEnde\r", {},
                            {MailAttachment{"Rechnung \"RE\\1\".pdf", "application/pdf", pdf, {}},
                             MailAttachment{"logo.png", "image/png", {1, 2, 3}, "logo@korvane"}})));
  EXPECT_EQ(m,
            "X-Unsent: 1\r\nFrom: me@x.de\r\nTo: a@b.de\r\nSubject: S\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
            "--B\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" +
                base64Encode(std::string_view("Zeile 1\r\nZeile 2\r\nEnde\r")) +
                "\r\n"
                "--B\r\nContent-Type: application/pdf; name=\"Rechnung _RE_1_.pdf\"\r\n"
                "Content-Disposition: attachment; filename=\"Rechnung _RE_1_.pdf\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
                "--B--\r\n");
}

TEST(Eml, HtmlLayoutWithoutAttachments) {
  std::string m = withBoundaryB(
      str(EmlBuilder::build("a@b.de", "", "me@x.de", "S", "", std::string("<p>Hi</p>"), {})));
  std::string body = m.substr(m.find("\r\n\r\n") + 4);
  EXPECT_EQ(body,
            "--B\r\nContent-Type: multipart/related; boundary=\"B_rel\"\r\n\r\n"
            "--B_rel\r\nContent-Type: multipart/alternative; boundary=\"B_alt\"\r\n\r\n"
            "--B_alt\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "--B_alt\r\nContent-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\nPHA+SGk8L3A+\r\n"
            "--B_alt--\r\n--B_rel--\r\n--B--\r\n");
}

TEST(Eml, Base64LinesAndFileNames) {
  std::vector<std::uint8_t> data(57, 'x');
  std::string one = EmlBuilder::_b64Lines(data.data(), data.size());
  EXPECT_EQ(one.size(), 76u + 2);
  data.resize(58);
  std::string two = EmlBuilder::_b64Lines(data.data(), data.size());
  EXPECT_EQ(two.find("\r\n"), 76u);
  EXPECT_EQ(two.size(), 76u + 2 + 4 + 2);
  EXPECT_EQ(EmlBuilder::_b64Lines(nullptr, 0), "");

  EXPECT_EQ(EmlBuilder::fileName("Rechnung", "RE-2026/001"), "Rechnung_RE-2026_001.eml");
  EXPECT_EQ(EmlBuilder::fileName("Abschlagsrechnung", ""), "Abschlagsrechnung_Entwurf.eml");
  EXPECT_EQ(EmlBuilder::fileName("Angebot", "A 1\\2:3*4?5\"6<7>8|9\t"),
            "Angebot_A_1_2_3_4_5_6_7_8_9_.eml");
}

TEST(Eml, Rfc2822Dates) {
  LocalDateTime t(Date{2026, 3, 1}, 7, 5, 9);
  EXPECT_EQ(rfc2822(t, 60), "Sun, 01 Mar 2026 07:05:09 +0100");
  EXPECT_EQ(rfc2822(t, -210), "Sun, 01 Mar 2026 07:05:09 -0330");
  EXPECT_EQ(rfc2822(LocalDateTime(Date{2025, 12, 29}, 23, 0, 0, 0, true)),
            "Mon, 29 Dec 2025 23:00:00 +0000");
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(rfc2822(t), "Sun, 01 Mar 2026 07:05:09 +0100");
  EXPECT_EQ(rfc2822(LocalDateTime(Date{2026, 7, 4}, 12)), "Sat, 04 Jul 2026 12:00:00 +0200");
  setenv("TZ", "America/St_Johns", 1);
  tzset();
  EXPECT_EQ(rfc2822(t), "Sun, 01 Mar 2026 07:05:09 -0330");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Eml, PythonEmailReadsTheMessageWithoutDefects) {
  Bytes pdf(3000);
  for (std::size_t i = 0; i < pdf.size(); ++i) pdf[i] = static_cast<std::uint8_t>(i * 31);
  std::string longName = "Aufmaß ";
  for (int i = 0; i < 8; ++i) longName += "Straßenbau Böblingen ";
  longName += ".pdf";
  std::vector<MailAttachment> att = {
      {"Rechnung RE-2026-001.pdf", "application/pdf", pdf, {}},
      {"firmenlogo.png", "image/png", {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4}, "firmenlogo@korvane"},
      {"Übersicht März.xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       {'P', 'K'},
       {}},
      {longName, "application/pdf", {'%'}, {}},
  };
  std::string subject =
      "Ihre Rechnung RE-2026-001 vom 31.12.2025 über 1.234,50 € für den Umbau der Außenanlage";
  Bytes m = EmlBuilder::build(
      "Jürgen Müller <juergen@mueller-bau.de>, \"Buchhaltung, Zentrale\" <buha@mueller-bau.de>",
      "Straßen- und Tiefbau Süd GmbH & Co. KG <info@tiefbau-sued.de>", "rechnung@korvane-bau.de",
      subject, "Guten Tag,\n\nanbei die Rechnung.\r\nGrüße", std::string("<p>Guten Tag</p>"), att,
      {.fromName = "Korvane Bau GmbH · Büro", .draft = false});
  Json r = pythonReads(m, "eml_sent.eml");
  ASSERT_FALSE(r.is_null());
  EXPECT_EQ(r["defects"], Json::array()) << r.dump(1);
  EXPECT_EQ(r["subject"], subject);
  EXPECT_EQ(r["from"][0]["name"], "Korvane Bau GmbH · Büro");
  EXPECT_EQ(r["from"][0]["addr"], "rechnung@korvane-bau.de");
  ASSERT_EQ(r["to"].size(), 2u);
  EXPECT_EQ(r["to"][0]["name"], "Jürgen Müller");
  EXPECT_EQ(r["to"][0]["addr"], "juergen@mueller-bau.de");
  EXPECT_EQ(r["to"][1]["name"], "Buchhaltung, Zentrale");
  EXPECT_EQ(r["to"][1]["addr"], "buha@mueller-bau.de");
  EXPECT_EQ(r["cc"][0]["name"], "Straßen- und Tiefbau Süd GmbH & Co. KG");
  EXPECT_FALSE(r["date"].is_null());

  std::vector<std::string> types;
  for (const Json& p : r["parts"]) types.push_back(p["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{
                       "multipart/mixed", "multipart/related", "multipart/alternative",
                       "text/plain", "text/html", "image/png", "application/pdf",
                       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                       "application/pdf"}));
  const Json& parts = r["parts"];
  EXPECT_EQ(parts[3]["text"], "Guten Tag,\r\n\r\nanbei die Rechnung.\r\nGrüße");
  EXPECT_EQ(parts[5]["cid"], "<firmenlogo@korvane>");
  EXPECT_EQ(parts[5]["disposition"], "inline");
  EXPECT_EQ(parts[6]["filename"], "Rechnung RE-2026-001.pdf");
  EXPECT_EQ(parts[6]["size"], 3000);
  EXPECT_EQ(parts[6]["disposition"], "attachment");
  EXPECT_EQ(parts[7]["filename"], "Übersicht März.xlsx");
  EXPECT_EQ(parts[8]["filename"], longName);

  Json d = pythonReads(EmlBuilder::build("a@b.de", "", "me@x.de", "Entwurf", "", {}, att),
                       "eml_draft.eml");
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["defects"], Json::array()) << d.dump(1);
  EXPECT_EQ(d["unsent"], "1");
  EXPECT_EQ(d["parts"].size(), 5u) << "the mixed container, the text and three files";
}

}  // namespace
}  // namespace korvane
