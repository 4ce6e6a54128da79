/*
 * Composes the German procedure documentation of a company as one self-contained HTML page, from
 * its settings and a set of facts about the installation. ProcedureDoc::build works from top to
 * bottom and hands finished pieces to an Html object, which collects them until the text is taken
 * out at the end. Details the program cannot know become highlighted gaps that people fill in by
 * hand. Html escapes titles and column heads itself, but takes paragraphs, table cells and list
 * items as finished HTML, so build has to escape values before passing them on.
 */
#include "core/src/datev/procedure_doc.h"

#include <vector>

#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "core/src/model/company_settings.h"
#include "core/src/sales/templates.h"
#include "core/src/sync/roles.h"

namespace korvane {

namespace {

constexpr std::string_view kMaker = "Korvane Software";

// Embedded in the page, so the document needs no style file beside it. The mark rule gives the
// gaps their colour; the introduction tells readers that yellow passages are to be completed, so
// the two belong together.
constexpr std::string_view kStyle =
    "body{font-family:Calibri,Arial,sans-serif;font-size:11pt;line-height:1.4;max-width:820px;"
    "margin:24px auto;color:#222}h1{font-size:20pt}h2{font-size:14pt;margin-top:28px;"
    "border-bottom:1px solid #999}h3{font-size:12pt}table{border-collapse:collapse;width:100%;"
    "margin:8px 0}th,td{border:1px solid #aaa;padding:4px 6px;text-align:left;vertical-align:top}"
    "th{background:#eee}mark{background:#fff3a0}code{font-family:Consolas,monospace}"
    ".small{font-size:9pt;color:#555}";

class Html {
 public:
  void line(std::string_view s) {
    out_ += s;
    out_ += '\n';
  }
  // Takes plain text and escapes it; a title that already holds entities or tags would show them
  // literally. The level is used as given, without a range check.
  void h(int level, std::string_view title) {
    const std::string n = std::to_string(level);
    line("<h" + n + ">" + ProcedureDoc::_x(title) + "</h" + n + ">");
  }
  // content is inserted as HTML, which is what allows gaps and bold text inside a paragraph. Plain
  // values must have gone through _x or _v before.
  void p(std::string_view content) { line("<p>" + std::string(content) + "</p>"); }
  // Headers are escaped, cells are not, because cells may hold gaps or code elements. Rows are
  // written as they come, so a row needs as many cells as the header has columns.
  void table(const std::vector<std::string>& header,
             const std::vector<std::vector<std::string>>& rows) {
    std::string head = "<table><thead><tr>";
    for (const std::string& h : header) head += "<th>" + ProcedureDoc::_x(h) + "</th>";
    line(head + "</tr></thead><tbody>");
    for (const auto& row : rows) {
      std::string r = "<tr>";
      for (const std::string& cell : row) r += "<td>" + cell + "</td>";
      line(r + "</tr>");
    }
    line("</tbody></table>");
  }
  // Items are inserted as HTML, like table cells.
  void ul(const std::vector<std::string>& items) {
    std::string l = "<ul>";
    for (const std::string& item : items) l += "<li>" + item + "</li>";
    line(l + "</ul>");
  }
  // Moves the page out, leaving the object without its content; call it once, at the end.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The separator depends on whether out is still empty, so empty parts at the front leave no trace:
// "", "a" gives "a". An empty part further back does get its separator.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// The text comes from a macro, so it is fixed when this file is compiled.
std::string programVersion() { return KORVANE_VERSION_TEXT; }

// Leaves double quotes alone, so the result fits between tags but not inside an attribute.
std::string ProcedureDoc::_x(std::string_view text) { return escapeChars(text, "&<>"); }

// Escapes the hint and returns finished HTML. Passing the result through _x again would turn the
// mark element into visible text.
std::string ProcedureDoc::gap(std::string_view hint) { return "<mark>[" + _x(hint) + "]</mark>"; }

// A value of blanks only counts as missing and becomes a gap. Otherwise the value is escaped as it
// stands; the trimming serves the test and does not change the output.
std::string ProcedureDoc::_v(std::string_view value, std::string_view hint) {
  return trimSpace(value).empty() ? gap(hint) : _x(value);
}

// An unknown key is returned unchanged, so a new number range still appears in the table, under
// its raw key until a label is added here.
std::string ProcedureDoc::_seqLabel(std::string_view key) {
  if (key == "offer") return "Angebote";
  if (key == "orderConfirmation") return "Auftragsbestätigungen";
  if (key == "deliveryNote") return "Lieferscheine";
  if (key == "invoice") return "Rechnungen, Abschlags- und Schlussrechnungen";
  if (key == "creditNote") return "Gutschriften";
  if (key == "cancellation") return "Stornorechnungen";
  if (key == "reminder") return "Mahnungen";
  return std::string(key);
}

// Headings carry hand-written numbers, so inserting a section means renumbering those after it.
// Many passages state how the program behaves; they are fixed text and have to be adapted when
// that behaviour changes.
std::string ProcedureDoc::build(const CompanySettings& s, const ProcedureFacts& f) {
  // Escaped once here and then inserted as is; escaping it again further down would show an
  // ampersand as its entity.
  const std::string name = _x(s.name);
  const std::string version = _x(f.version);
  // Whether a server address is present decides the wording in three places: the system table, the
  // journal paragraph and the access protection paragraph.
  const bool sync = f.serverUrl.has_value();

  std::vector<std::vector<std::string>> ranges;
  // The number formats decide which ranges are listed; a next number without a format does not
  // appear. A range without a stored next number shows 1.
  for (const auto& [key, format] : s.numberFormats) {
    auto next = s.nextNumbers.find(key);
    ranges.push_back({_x(_seqLabel(key)), "<code>" + _x(format) + "</code>",
                      std::to_string(next == s.nextNumbers.end() ? 1 : next->second)});
  }

  Html h;
  h.line("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">");
  h.line("<title>Verfahrensdokumentation " + name + "</title>");
  h.line("<style>" + std::string(kStyle) + "</style></head><body>");
  h.h(1, "Verfahrensdokumentation zur Rechnungsstellung und Belegverarbeitung");
  h.p("<b>" + name + "</b><br>" + _x(s.street) + ", " + _x(s.postcode) + " " + _x(s.city));
  // Missing optional settings are turned into empty text so that _v replaces them with a gap.
  // Version 1.0 and the creation date appear again in the history table of section 6; change both
  // places together.
  h.table({"Angabe", "Inhalt"},
          {
              {"Stand", dateDe(f.created.date())},
              {"Version", "1.0 " + gap("Freigabe durch die Geschäftsführung: Datum, Unterschrift")},
              {"Verantwortlich", _v(s.contactName, "verantwortliche Person")},
              {"Steuernummer / USt-IdNr.", _v(s.taxNumber.value_or(""), "Steuernummer") + " / " +
                                               _v(s.vatId.value_or(""), "USt-IdNr.")},
              {"Rechtliche Angaben",
               _v(s.legalInfo.value_or(""), "Rechtsform, Registergericht, HRB, Geschäftsführung")},
              {"Steuerberatung", s.datevConsultant.empty()
                                     ? gap("Kanzlei, DATEV-Berater- und Mandantennummer")
                                     : "DATEV-Berater " + _x(s.datevConsultant) + ", Mandant " +
                                           _x(s.datevClient) + " " + gap("Name der Kanzlei")},
          });
  h.p("<span class=\"small\">Erstellt mit Korvane " + version +
      ". Grundlage: §§ 145 bis 147 AO, §§ 238, 239, 257 HGB, § 14b UStG und die GoBD "
      "(BMF-Schreiben zur ordnungsmäßigen Führung und Aufbewahrung von Büchern, Aufzeichnungen "
      "und Unterlagen in elektronischer Form sowie zum Datenzugriff, jeweils aktuelle Fassung; "
      "Stand der Fundstellen vor Freigabe prüfen). Gelb markierte Stellen sind vom Unternehmen "
      "zu ergänzen.</span>");

  h.h(2, "1. Allgemeine Beschreibung");
  h.h(3, "1.1 Unternehmen und Tätigkeit");
  // The whole paragraph is a gap, since the settings hold no description of what the company does.
  h.p(
      gap("Kurzbeschreibung der Tätigkeit, z. B. Planung, Prüfung und Ausführung "
          "elektrotechnischer Anlagen; Standorte; Anzahl Mitarbeitende"));
  h.h(3, "1.2 Zweck und Geltungsbereich");
  h.p("Diese Dokumentation beschreibt, wie Ausgangsbelege (Angebote, Auftragsbestätigungen, "
      "Lieferscheine, Rechnungen, Abschlags- und Schlussrechnungen, Gutschriften, Stornos, "
      "Mahnungen), Eingangsbelege, Zahlungen, Bank- und Kassenvorgänge mit der Software Korvane "
      "erfasst, verarbeitet, aufbewahrt und an die Steuerberatung übergeben werden. Die "
      "Finanzbuchhaltung (Hauptbuch, Jahresabschluss) führt " +
      gap("die Steuerberatung in DATEV / eigene Buchhaltung") + ".");
  h.h(3, "1.3 Steuerliche Grundlagen");
  // The explicit std::string is needed because two character literals cannot be joined with +. The
  // two entries are always present; the conditional ones follow.
  std::vector<std::string> tax{"Kontenrahmen: " + _x(s.chartOfAccounts),
                               std::string("Versteuerung: ") +
                                   (s.cashAccounting ? "Ist-Versteuerung (vereinnahmte Entgelte)"
                                                     : "Soll-Versteuerung (vereinbarte Entgelte)")};
  if (s.smallBusiness) tax.emplace_back("Kleinunternehmerregelung nach § 19 UStG");
  // The month goes in as its number, so a fiscal year starting in April reads "Monat 4".
  tax.push_back("Wirtschaftsjahr beginnt im Monat " + std::to_string(s.fiscalYearStartMonth));
  tax.push_back("Bundesland (Feiertage, Fristen): " + _x(s.state));
  if (s.ownExemptionUntil)
    tax.push_back("Freistellungsbescheinigung nach § 48b EStG gültig bis " +
                  dateDe(s.ownExemptionUntil->date()));
  h.ul(tax);
  // Stands last in section 1, so leaving it out when nothing was taken over creates no hole in the
  // numbering. The verb has to agree with the count twice: counted chooses between "wurde" and
  // "wurden", and the later "ist" or "sind" needs its own test.
  if (f.takenOverCount > 0) {
    h.h(3, "1.4 Vorsysteme und Datenübernahme");
    h.p("Bis zur Einführung von Korvane wurden Belege mit " + gap("Name des Vorsystems") +
        " erstellt. " + counted(f.takenOverCount, "Ausgangsbeleg wurde", "Ausgangsbelege wurden") +
        " mit Originalnummer, Zahlungen und Stornoverknüpfung übernommen und " +
        (f.takenOverCount == 1 ? "ist" : "sind") +
        " als übernommen gekennzeichnet. Maßgeblich bleiben die im Vorsystem erzeugten "
        "und versandten Originale; sie werden dort bzw. als PDF " +
        gap("Ablageort der Originale") +
        " aufbewahrt. Rundungsdifferenzen (Umsatzsteuer je Position im Vorsystem, je Steuersatz "
        "in Korvane) sind am jeweiligen Beleg vermerkt.");
  }

  h.h(2, "2. Anwenderdokumentation");
  h.h(3, "2.1 Ausgangsrechnungen und Angebote");
  // These sentences describe finalizing, numbering, cancelling and mailing as the program does
  // them. Only the mail modes come from the facts; if none are given, a gap lists the possible
  // ways.
  h.ul(
      {"Belege werden als Entwurf angelegt und vor dem Abschließen auf die Pflichtangaben nach "
       "§ 14 Abs. 4 UStG bzw. § 33 UStDV geprüft. Fehlende Angaben und Ausfüllstellen in Texten "
       "verhindern das Abschließen.",
       "Beim Abschließen vergibt Korvane die nächste Nummer des Nummernkreises lückenlos und "
       "schreibt den Beleg fest. Danach sind nur noch Zahlungen, Mahnungen, Status und interne "
       "Notiz änderbar.",
       "Korrekturen erfolgen ausschließlich durch Stornorechnung (eigene Nummer, Verweis auf den "
       "Ursprungsbeleg) und ggf. neue Rechnung.",
       "Rechnungen werden als PDF/A-3 mit eingebetteter E-Rechnung (ZUGFeRD/Factur-X, EN 16931) "
       "und als XRechnung (CII) erzeugt.",
       "Versand per E-Mail (" +
           (f.mailModes.empty() ? gap("SMTP / Outlook-Entwurf / Datei") : _x(f.mailModes)) +
           "); jede aus Korvane gesendete E-Mail wird als .eml beim Beleg abgelegt und "
           "protokolliert."});
  // Uses the rows gathered at the top of the function, whose cells are already escaped and wrapped
  // in code elements.
  h.table({"Nummernkreis", "Format", "nächste Nummer"}, ranges);
  h.h(3, "2.2 Bauabrechnung nach VOB/B");
  h.p("Leistungsverzeichnisse werden als GAEB-Datei übernommen, Aufmaße je Position in "
      "Aufmaßblättern erfasst (Rechenweg, Fotos, Pläne mit Markierungen, Standort), geprüft und "
      "freigegeben und daraus kumulierte Abschlags- und Schlussrechnungen erzeugt. Freigegebene "
      "Aufmaßblätter sind gesperrt; Freigabe, Rechnungsstellung und Rücknahme stehen im Verlauf "
      "des Blatts und im Änderungsprotokoll. Prüfvermerke und Kürzungen des Auftraggebers werden "
      "je Position am Projekt dokumentiert, ohne die festgeschriebene Rechnung zu ändern. Fristen "
      "nach VOB/B (Zahlung, Vorbehalt, Abnahme, Sicherheiten) werden überwacht.");
  h.h(3, "2.3 Eingangsrechnungen");
  h.ul({"Eingang über " + gap("E-Mail-Postfach, Post, Portal") +
            "; Erfassung in Korvane mit Lieferant, Belegnummer, Datum, Netto, Steuersatz, "
            "Sachkonto und Belegbild (PDF, Bild oder E-Rechnung XML, die automatisch ausgelesen "
            "wird).",
        "Bauleistungen werden auf die Bauabzugsteuer nach §§ 48 ff. EStG geprüft "
        "(Freistellungsbescheinigung, Bagatellgrenze); ein Einbehalt wird gebucht und "
        "fristgerecht abgeführt.",
        "Zahlungsfreigabe: " + gap("wer gibt Zahlungen frei, Vier-Augen-Prinzip ab Betrag") + "."});
  h.h(3, "2.4 Bank, Kasse, Mahnwesen");
  // The three reminder levels are part of the fixed wording and are not read from the settings.
  h.ul(
      {"Kontoauszüge werden als CAMT.053 oder CSV eingelesen und Rechnungen, Ausgaben oder "
       "Sachverhalten (Gebühren, Finanzamt, Privat, Geldtransit) zugeordnet, auch aufgeteilt.",
       "Barvorgänge werden im Kassenbuch mit fortlaufender Nummer erfasst; Korrekturen nur durch "
       "Gegenbuchung.",
       "Überfällige Rechnungen werden über die Mahnvorschläge in drei Stufen gemahnt (Einzel- oder "
       "Sammelmahnung), jede Mahnung wird an der Rechnung vermerkt."});
  h.h(3, "2.5 Übergabe an die Steuerberatung");
  // How often data is handed over and when the account mapping was agreed are not known here, so
  // both stay gaps.
  h.p("Monatlich bzw. " + gap("Rhythmus") +
      " wird ein DATEV-Buchungsstapel (EXTF) mit Beleglinks und Belegbildern übergeben. Die "
      "Kontenzuordnung ist mit der Kanzlei abgestimmt am " +
      gap("Datum") + ".");

  h.h(2, "3. Technische Systemdokumentation");
  // These entries are joined into a table cell without escaping, so they must be written as valid
  // HTML text. The local interface is listed only where it is switched on in the facts.
  std::vector<std::string> interfaces{"DATEV-Export (EXTF, Belegpaket)", "XRechnung/ZUGFeRD",
                                      "Bankimport CAMT/CSV", "GAEB-Import/-Export"};
  if (f.localApi)
    interfaces.emplace_back(
        "lokale REST-Schnittstelle (nur dieser Rechner, Schlüssel; Belege nur als Entwurf, "
        "Abschließen nur mit Freigabe)");
  std::string stock = counted(f.documentCount, "Beleg", "Belege") + ", " +
                      counted(f.expenseCount, "Ausgabe", "Ausgaben");
  // Without a first document date the clause is dropped, so an empty stock still gives a complete
  // phrase.
  if (f.firstDocumentDate) stock += ", ältester Beleg vom " + dateDe(f.firstDocumentDate->date());
  // The address is dereferenced only in the branch where sync is true; the conditional operator
  // evaluates one side only, so an empty optional is not touched.
  h.table({"Komponente", "Beschreibung"},
          {
              {"Software", "Korvane " + version + ", " + std::string(kMaker)},
              {"Betriebssystem", _x(f.os)},
              {"Datenhaltung", "Lokale Datenbank (Datei) unter <code>" + _x(f.dbLocation) +
                                   "</code>; jede Änderung wird sofort gespeichert und "
                                   "protokolliert."},
              {"Mehrplatz / Synchronisation",
               sync ? "Selbst betriebener Sync-Server " + _x(*f.serverUrl) +
                          "; Nummernvergabe beim Abschließen zentral durch den Server."
                    : "Einzelplatz, keine Synchronisation"},
              {"Schnittstellen", join(interfaces, ", ")},
              {"Datenbestand bei Erstellung", stock},
          });

  h.h(2, "4. Betriebsdokumentation");
  h.h(3, "4.1 Datensicherung");
  h.p("Datensicherung der Datenbank: " +
      gap("wie oft, wohin (z. B. täglich auf Cloud-Ordner/NAS, wöchentlich extern), wer prüft "
          "die Rücksicherung") +
      ". Zusätzlich kann jederzeit eine vollständige JSON-Sicherung aus den Einstellungen erzeugt "
      "werden.");
  h.h(3, "4.2 Aufbewahrung (§ 147 AO, § 257 HGB, § 14b UStG)");
  // Periods and legal references are constants in this text. A change in the law has to be entered
  // here, and documents created earlier keep their old wording.
  h.table({"Unterlagen", "Frist", "Grundlage"},
          {{"Bücher, Aufzeichnungen, Inventare, Jahresabschlüsse, Verfahrensdokumentation",
            "10 Jahre", "§ 147 Abs. 1 Nr. 1, Abs. 3 AO"},
           {"Buchungsbelege, Rechnungen (ein- und ausgehend)", "8 Jahre",
            "§ 147 Abs. 1 Nr. 4, Abs. 3 AO"},
           {"Empfangene und abgesandte Handels- und Geschäftsbriefe (auch E-Mails)", "6 Jahre",
            "§ 147 Abs. 1 Nr. 2 und 3, Abs. 3 AO"}});
  // Together with the table this gives the end of a period: a voucher from March 2025 starts its 8
  // years at the end of 2025 and may expire at the end of 2033 at the earliest.
  h.p("Die Frist beginnt mit Schluss des Kalenderjahres, in dem die letzte Eintragung gemacht, "
      "der Brief empfangen oder abgesandt wurde oder der Beleg entstanden ist (§ 147 Abs. 4 AO). "
      "Sie läuft nicht ab, solange die Unterlagen für noch nicht verjährte Steuern von Bedeutung "
      "sind. Elektronische Belege (E-Rechnungen) werden im Originalformat aufbewahrt.");
  h.h(3, "4.3 Datenzugriff bei Außenprüfung (§ 147 Abs. 6 AO)");
  // Describes what GdpduExport::build delivers: the CSV tables, index.xml and, as protokoll.csv,
  // the change log. Renaming or dropping one of these there affects this paragraph.
  h.p("Korvane erzeugt für jeden Zeitraum einen Datenexport mit CSV-Tabellen und index.xml im "
      "Beschreibungsstandard der Finanzverwaltung (GDPdU) sowie das Änderungsprotokoll. "
      "Ansprechpartner für die Prüfung: " +
      gap("Name, Kontakt") + ".");
  h.h(3, "4.4 Ersetzendes Scannen");
  // The quotation marks inside the hint are typographic ones, so they do not end the literal.
  h.p(
      gap("Werden Papierbelege gescannt und vernichtet? Falls ja: Ablauf, Geräte, Kontrolle der "
          "Lesbarkeit, Zeitpunkt der Vernichtung beschreiben. Falls nein: „Papierbelege werden im "
          "Original aufbewahrt.“"));

  h.h(2, "5. Internes Kontrollsystem");
  // The sentence is put together in steps and only reads correctly in this order. It ends up as
  // "der Zeitraum bis 31.12.2024 festgeschrieben" or, without a lock date, "der Zeitraum derzeit
  // nicht festgeschrieben".
  std::string lock =
      "Festschreibung: Abgeschlossene Belege sind unveränderbar. Zusätzlich wird "
      "der Zeitraum ";
  lock += s.lockedUntil ? "bis " + dateDe(s.lockedUntil->date()) : std::string("derzeit nicht");
  lock += " festgeschrieben";
  // Independent of the lock date: a lock day of 10 adds that the previous month is locked
  // automatically from the 10th of the following month, even if nothing is locked yet.
  if (s.autoLockDay)
    lock += "; der Vormonat wird automatisch ab dem " + std::to_string(*s.autoLockDay) +
            ". des Folgemonats festgeschrieben";
  lock +=
      ". Danach sind Zahlungen, Ausgaben, Bank- und Kassenbuchungen sowie rückdatierte Belege "
      "in diesem Zeitraum gesperrt.";
  // The first item is the sentence built above; the others are mostly fixed text. With a sync
  // server, the journal item gains the rule that only a batch following on without a gap is
  // accepted, and the access item gains the server login.
  h.ul({lock,
        std::string("Journal: Beim Festschreiben speichert Korvane die Buchungen des Zeitraums als "
                    "Stapel mit fortlaufender Buchungsnummer, Zeitpunkt und Benutzer. Jeder Stapel "
                    "trägt eine SHA-256-Prüfsumme und die des vorigen Stapels; Stapel lassen sich "
                    "weder ändern noch löschen") +
            (sync ? ", der Sync-Server nimmt nur einen lückenlos anschließenden Stapel an" : "") +
            ".",
        "Hauptbuch: Korvane teilt alle Buchungen (aus den Vorgängen, freien Buchungen, Eröffnungs- "
        "und Abschlussbuchungen) auf die Konten auf, Umsatz- und Vorsteuer auf die Steuerkonten. "
        "Freie Buchungen sind bis zur Festschreibung änderbar und danach nur per Gegenbuchung zu "
        "korrigieren. Die Summen- und Saldenliste wird monatlich mit der der Kanzlei abgeglichen.",
        "Änderungsprotokoll: Jede Anlage, Änderung, Löschung von Entwürfen, jeder Abschluss, "
        "Versand, jede Zahlung und Einstellungsänderung wird mit Zeitpunkt, Benutzer und Inhalt "
        "protokolliert.",
        "Nummernvergabe: lückenlos, fortlaufend, nur beim Abschließen; Nummernkreise werden nur "
        "vorwärts geändert.",
        "Plausibilitätsprüfungen: Pflichtangaben, Steuerschlüssel und Reverse Charge, "
        "Ausfüllstellen in Texten, Bauabzugsteuer, Summenabgleich bei Datenübernahmen.",
        "Zugriffsschutz: " +
            gap("Windows-Anmeldung, Bildschirmsperre, Verschlüsselung des Datenträgers") +
            (sync ? "; am Sync-Server Anmeldung mit Passwort und Zwei-Faktor-Anmeldung" : "") +
            "."});
  std::vector<std::vector<std::string>> roles;
  // The roles are listed by hand, so a new Role must be added here to show up in the document. The
  // rights are read from permissions() when the page is built and therefore follow the program's
  // own role definitions.
  for (Role r : {Role::owner, Role::accounting, Role::staff, Role::taxAdvisor}) {
    std::vector<std::string> rights;
    for (Permission p : permissions(r)) rights.emplace_back(label(p));
    // The labels are joined as plain text and escaped once as a whole; escaping them before as
    // well would double the entities.
    roles.push_back({_x(label(r)), _x(join(rights, ", "))});
  }
  h.table({"Rolle", "Rechte"}, roles);
  h.p("Zugeordnete Personen: " + gap("Name und Rolle je Person"));

  h.h(2, "6. Änderungshistorie dieser Dokumentation");
  // Holds only the first entry, with the same version and date as the table at the top. Later
  // revisions are added by hand in the finished document.
  h.table({"Version", "Datum", "Änderung", "Freigabe"},
          {{"1.0", dateDe(f.created.date()), "Erstfassung, erstellt mit Korvane", gap("Name")}});
  // The note appears if at least one of the two lists has entries, so it can report a count of
  // zero for the other.
  if (!s.textTemplates.empty() || !s.paymentTerms.empty()) {
    std::string note = "Hinterlegte Vorlagen bei Erstellung: " +
                       counted(s.textTemplates.size(), "Textvorlage", "Textvorlagen") + ", " +
                       counted(s.paymentTerms.size(), "Zahlungsbedingung", "Zahlungsbedingungen");
    // The default term is named only if the lookup finds one. Its summary is plain text and is
    // escaped here, because the note is inserted as HTML.
    if (auto term = TemplateLookup::defaultPaymentTerm(s))
      note += " (Standard: " + _x(term->summary()) + ")";
    h.p("<span class=\"small\">" + note + ".</span>");
  }
  // Closes the body and html elements opened by the first lines of the page, so nothing may be
  // added after it.
  h.line("</body></html>");
  return h.take();
}

}  // namespace korvane
