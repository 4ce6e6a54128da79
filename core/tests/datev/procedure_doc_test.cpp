/*
 * Checks the HTML that ProcedureDoc::build makes from company settings and facts about the
 * installation. Two sets of settings mark the extremes: nearly empty ones, where gaps must be
 * marked for the user to fill, and full ones, where values, optional sections and escaping show.
 * The first tests look for exact pieces of HTML; a Python parser then checks the nesting and the
 * marks of both documents as a whole.
 */
#include "core/src/datev/procedure_doc.h"

#include <gtest/gtest.h>

#include "core/src/model/company_settings.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using namespace korvane::testing;

// A plain text search: the expected piece must match the markup and the entities exactly,
// including line breaks between tags.
bool has(const std::string& html, const std::string& what) {
  return html.find(what) != std::string::npos;
}

// The smallest installation: no sync server, no local interface and no records. Tests add to it
// what they need. `created` supplies the "Stand" date, so the output doesn't depend on the day of
// the run.
ProcedureFacts facts() {
  ProcedureFacts f;
  f.os = "Windows";
  f.dbLocation = "C:\\Users\\kim\\Korvane\\korvane.db";
  f.created = LocalDateTime(Date{2025, 3, 7}, 10);
  return f;
}

// Clearing the formats leaves the table of number ranges without rows, whatever a new
// CompanySettings brings along.
CompanySettings emptySettings() {
  CompanySettings s;
  s.numberFormats.clear();
  return s;
}

CompanySettings fullSettings() {
  CompanySettings s;
  s.name = "Müller & <Söhne> Bau";
  s.street = "Werkstr. 3";
  s.postcode = "50667";
  s.city = "Köln";
  s.contactName = "Kim Müller";
  s.taxNumber = "214/5678/0123";
  // Blanks only, which must be treated like a missing value and not printed.
  s.vatId = "   ";
  s.legalInfo = "GmbH, AG Köln HRB 4711";
  s.datevConsultant = "29098";
  s.datevClient = "55003";
  s.cashAccounting = true;
  s.smallBusiness = true;
  s.fiscalYearStartMonth = 7;
  s.ownExemptionUntil = LocalDateTime(Date{2025, 12, 31});
  s.lockedUntil = LocalDateTime(Date{2025, 2, 28});
  s.autoLockDay = 10;
  // "special" is a key without a label or a next number, and its format holds characters that HTML
  // must escape. It has to appear under its own key with 1 as the next number.
  s.numberFormats = {{"invoice", "RE-{YYYY}-{NNNN}"}, {"special", "X<{NN}>"}};
  s.nextNumbers = {{"invoice", 42}};
  s.paymentTerms = {PaymentTerm{}};
  return s;
}

TEST(ProcedureDoc, EmptySettingsLeaveGapsToComplete) {
  const std::string html = ProcedureDoc::build(emptySettings(), facts());
  // rfind with position 0 makes this a test of how the document begins.
  EXPECT_EQ(html.rfind("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">\n", 0), 0u);
  // The line break and the comma of the address stay even when no field is filled.
  EXPECT_TRUE(has(html, "<p><b></b><br>,  </p>\n"));
  for (const char* hint :
       {"verantwortliche Person", "Steuernummer", "USt-IdNr.",
        "Rechtsform, Registergericht, HRB, Geschäftsführung",
        "Kanzlei, DATEV-Berater- und Mandantennummer", "SMTP / Outlook-Entwurf / Datei"})
    EXPECT_TRUE(has(html, std::string("<mark>[") + hint + "]</mark>")) << hint;
  EXPECT_TRUE(has(html, "<tr><td>Stand</td><td>07.03.2025</td></tr>"));
  EXPECT_TRUE(has(html, "Erstellt mit Korvane " + programVersion() + ". Grundlage"));
  // Section 1.4 appears only if documents were taken over from another system; the count is 0 here
  // and 15 in the next test.
  EXPECT_FALSE(has(html, "1.4 Vorsysteme"));
  EXPECT_TRUE(has(html,
                  "<li>Versteuerung: Soll-Versteuerung (vereinbarte Entgelte)</li>"
                  "<li>Wirtschaftsjahr beginnt im Monat 1</li>"));
  EXPECT_TRUE(has(html, "<h3>2.1 Ausgangsrechnungen und Angebote</h3>"));
  EXPECT_LT(html.find("1.3 Steuerliche"), html.find("2.1 Ausgangs"));
  EXPECT_TRUE(has(html,
                  "<table><thead><tr><th>Nummernkreis</th><th>Format</th><th>nächste "
                  "Nummer</th></tr></thead><tbody>\n</tbody></table>"));
  // Without a sync server the sentence ends here. The next test expects a further clause about the
  // server in its place.
  EXPECT_TRUE(has(html, "weder ändern noch löschen.</li>"));
  EXPECT_TRUE(has(html, "Datenträgers]</mark>.</li>"));
  EXPECT_TRUE(has(html, "<td>Einzelplatz, keine Synchronisation</td>"));
  EXPECT_TRUE(has(html, "Zeitraum derzeit nicht festgeschrieben. Danach"));
  EXPECT_TRUE(has(html, "<td>0 Belege, 0 Ausgaben</td>"));
  EXPECT_TRUE(has(html, "<tr><td>Inhaber</td><td>"));
  EXPECT_TRUE(has(html,
                  "<tr><td>Mitarbeiter</td><td>Belege ansehen, Belege bearbeiten, "
                  "Kontakte bearbeiten, Artikel bearbeiten, LV-Projekte und Aufmaß "
                  "bearbeiten</td></tr>"));
  // No closing note without templates and payment terms.
  EXPECT_TRUE(has(html, "<td><mark>[Name]</mark></td></tr>\n</tbody></table>\n</body></html>\n"));
}

TEST(ProcedureDoc, FullSettingsAndFacts) {
  ProcedureFacts f = facts();
  f.mailModes = "SMTP über mail.example.de, Outlook-Entwurf, .eml-Datei";
  f.serverUrl = "https://sync.example.de";
  f.localApi = true;
  f.documentCount = 120;
  f.expenseCount = 80;
  f.takenOverCount = 15;
  f.firstDocumentDate = LocalDateTime(Date{2019, 1, 2});
  // Each fact set above switches on or completes a passage that the test with empty settings finds
  // absent or in its short form.
  const std::string html = ProcedureDoc::build(fullSettings(), f);
  EXPECT_TRUE(has(html, "<title>Verfahrensdokumentation Müller &amp; &lt;Söhne&gt; Bau</title>"));
  EXPECT_TRUE(has(html, "<p><b>Müller &amp; &lt;Söhne&gt; Bau</b><br>Werkstr. 3, 50667 Köln</p>"));
  EXPECT_FALSE(has(html, "<Söhne>"));
  EXPECT_TRUE(has(html, "<td>214/5678/0123 / <mark>[USt-IdNr.]</mark></td>")) << "blank is missing";
  // The numbers of the tax office's client are known, but no setting holds the office's name, so a
  // gap remains beside them.
  EXPECT_TRUE(has(html, "<td>DATEV-Berater 29098, Mandant 55003 <mark>[Name der Kanzlei]</mark>"));
  EXPECT_TRUE(has(html, "<li>Kleinunternehmerregelung nach § 19 UStG</li>"));
  EXPECT_TRUE(has(html, "Freistellungsbescheinigung nach § 48b EStG gültig bis 31.12.2025"));
  EXPECT_TRUE(has(html, "<h3>1.4 Vorsysteme und Datenübernahme</h3>"));
  EXPECT_TRUE(has(html, " erstellt. 15 Ausgangsbelege wurden"));
  EXPECT_TRUE(has(html,
                  "<tr><td>Rechnungen, Abschlags- und Schlussrechnungen</td><td><code>RE-{"
                  "YYYY}-{NNNN}</code></td><td>42</td></tr>"));
  // nextNumbers has no entry for this key, hence the 1.
  EXPECT_TRUE(has(html, "<tr><td>special</td><td><code>X&lt;{NN}&gt;</code></td><td>1</td></tr>"));
  EXPECT_TRUE(has(html,
                  "Versand per E-Mail (SMTP über mail.example.de, Outlook-Entwurf, "
                  ".eml-Datei); jede"));
  EXPECT_TRUE(has(html, "Sync-Server https://sync.example.de; Nummernvergabe"));
  EXPECT_TRUE(has(html, "GAEB-Import/-Export, lokale REST-Schnittstelle"));
  EXPECT_TRUE(has(html, "<td>120 Belege, 80 Ausgaben, ältester Beleg vom 02.01.2019</td>"));
  // The lock date and the day of automatic locking are two settings joined into one sentence; the
  // empty settings give "nicht festgeschrieben" instead.
  EXPECT_TRUE(has(html,
                  "Zeitraum bis 28.02.2025 festgeschrieben; der Vormonat wird automatisch "
                  "ab dem 10. des Folgemonats festgeschrieben. Danach"));
  EXPECT_TRUE(has(html,
                  "löschen, der Sync-Server nimmt nur einen lückenlos anschließenden "
                  "Stapel an.</li>"));
  EXPECT_TRUE(has(html, "; am Sync-Server Anmeldung mit Passwort und Zwei-Faktor-Anmeldung.</li>"));
  // The note appears as soon as one of the two counts is above zero. It uses the singular for 1
  // and the plural for 0.
  EXPECT_TRUE(has(html,
                  "<p><span class=\"small\">Hinterlegte Vorlagen bei Erstellung: 0 "
                  "Textvorlagen, 1 Zahlungsbedingung.</span></p>\n</body></html>\n"));
}

// Both documents as the screens save them, read by Python's HTML parser.
TEST(ProcedureDoc, BalancedHtmlWithEveryGapMarked) {
  const auto dir = testOutDir("gobd");
  // The server and the taken-over documents bring in the optional passages, so their markup is
  // parsed as well.
  ProcedureFacts full = facts();
  full.serverUrl = "https://sync.example.de";
  full.takenOverCount = 3;
  writeOut(dir / "Verfahrensdokumentation_leer.html",
           ProcedureDoc::build(emptySettings(), facts()));
  writeOut(dir / "Verfahrensdokumentation_voll.html", ProcedureDoc::build(fullSettings(), full));
  // The script keeps a stack of open tags: each closing tag must match the last one opened, and
  // none may be left at the end. Void tags have no closing tag, so a new one in the document must
  // be added to VOID or the stack no longer fits. Square brackets are allowed only directly inside
  // a mark element, so a gap written without it fails. Entities are decoded while parsing, which
  // is why the firm's name is compared unescaped.
  const std::string script = R"PY(
import sys
from html.parser import HTMLParser
VOID = {"meta", "br"}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.marks, self.text = [], 0, []
    def handle_starttag(self, tag, attrs):
        if tag not in VOID: self.stack.append(tag)
        if tag == "mark": self.marks += 1
    def handle_endtag(self, tag):
        assert self.stack and self.stack[-1] == tag, (tag, self.stack[-3:])
        self.stack.pop()
    def handle_data(self, data):
        if "[" in data or "]" in data:
            # A gap's brackets stand only inside <mark>.
            assert self.stack and self.stack[-1] == "mark", (data, self.stack[-3:])
        self.text.append(data)
for name, firm in (("leer", ""), ("voll", "Müller & <Söhne> Bau")):
    p = Check()
    p.feed(open(sys.argv[1] + "/Verfahrensdokumentation_%s.html" % name, encoding="utf-8").read())
    p.close()
    assert p.stack == [], p.stack
    assert p.marks >= 15, p.marks
    text = "".join(p.text)
    if firm: assert "Verfahrensdokumentation " + firm in text
print("ok")
)PY";
  const auto check = writeOut(dir / "check_procedure_doc.py", script);
  // The script gets the directory and opens both documents by the names written above, so the
  // names have to agree.
  auto r = runTool(debianPython() + " " + shellQuote(check.string()) + " " +
                   shellQuote(dir.string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "ok\n");
}

TEST(ProcedureDoc, Helpers) {
  // _v prints a value escaped, or the marked hint if the value is blank.
  EXPECT_EQ(ProcedureDoc::_v("  ", "Hinweis"), "<mark>[Hinweis]</mark>");
  EXPECT_EQ(ProcedureDoc::_v("A & B", "Hinweis"), "A &amp; B");
  // The hint itself is escaped too.
  EXPECT_EQ(ProcedureDoc::gap("a<b"), "<mark>[a&lt;b]</mark>");
  EXPECT_EQ(ProcedureDoc::_seqLabel("creditNote"), "Gutschriften");
  // A key without a label is returned unchanged, which is what puts "special" into the table of
  // the full document.
  EXPECT_EQ(ProcedureDoc::_seqLabel("other"), "other");
  // The build's version, not a fixed text.
  EXPECT_EQ(ProcedureFacts{}.version, programVersion());
  EXPECT_NE(programVersion(), "1.0.0");
  EXPECT_NE(programVersion().find('.'), std::string::npos);
}

}  // namespace
}  // namespace korvane
