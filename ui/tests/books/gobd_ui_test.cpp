// The audit log page, the journal status, the period lock section, the
// procedure documentation and the tax-audit export.
#include <gtest/gtest.h>

#include <QSysInfo>
#include <fstream>

#include "core/src/base/csv_text.h"
#include "data/src/db_location.h"
#include "ui/books/gobd_ui.h"
#include "ui/tests/books/books_fixture.h"
#include "ui/tests/held_pool.h"

namespace korvane::ui {
namespace {

using testing::at;
using testing::dayOf;

// Every entry gets the id x-1, which the CSV expectation further down relies on. Detail and user
// default to empty, so a case spells out only the fields it is about.
AuditEntry entry(const char* entity, const char* when, const char* action = "geändert",
                 const char* detail = "", const char* user = "") {
  return {.entity = entity,
          .entityId = "x-1",
          .action = action,
          .detail = detail,
          .user = user,
          .at = at(when)};
}

// The upper day is included to its last second: with to = 2026-03-31 an entry at 23:59:30 passes
// and one at midnight of April 1 does not. The lower day starts at its own midnight.
TEST(AuditFilterRules, DaysAreWholeAndTheSearchIgnoresCase) {
  // Area and days must all hold, so the contact entry of March 10 fails on its area alone although
  // its day fits.
  AuditFilter f{.area = "document", .from = dayOf("2026-03-01"), .to = dayOf("2026-03-31")};
  struct Case {
    AuditEntry e;
    bool passes;
  };
  const Case cases[] = {
      {entry("document", "2026-03-31T23:59:30"), true},
      {entry("document", "2026-04-01T00:00:00"), false},
      {entry("document", "2026-03-01T00:00:00"), true},
      {entry("document", "2026-02-28T23:59:59"), false},
      {entry("contact", "2026-03-10T12:00:00"), false},
  };
  // The caller passes the haystack and the needle in; an empty needle leaves the decision to area
  // and days. The time is printed on failure to tell which case it was.
  for (const Case& c : cases)
    EXPECT_EQ(f.passes(c.e, auditHaystack(c.e), ""), c.passes) << c.e.at.toIso();
  // The needle is handed over in lower case beside the filter's own "Meier". One entry has the
  // word only in its detail, the next only in its user, so the haystack has to contain both fields
  // in lower case.
  AuditFilter search{.search = "Meier"};
  const AuditEntry upper = entry("contact", "2026-03-10T12:00:00", "angelegt", "MEIER BAU");
  const AuditEntry lower = entry("contact", "2026-03-10T12:00:00", "angelegt", "", "meier@bau.de");
  const AuditEntry other = entry("contact", "2026-03-10T12:00:00", "angelegt", "Schulz");
  // The expectation compares addresses: only the entry about Schulz may fail.
  for (const AuditEntry* e : {&upper, &lower, &other})
    EXPECT_EQ(search.passes(*e, auditHaystack(*e), "meier"), e != &other);
  EXPECT_EQ(areaLabel("document"), "Belege");
  EXPECT_EQ(areaLabel("sync"), "Anmeldung/Sync");
  // An area without a German label is shown by its key.
  EXPECT_EQ(areaLabel("asset"), "asset");
}

// Adds nothing to the books fixture; it gives the tests below a suite name of their own.
class GobdScreens : public testing::BooksScreens {};

// What a tools model offered for saving: kind, file name, bytes.
struct Offered {
  // The lambda keeps this object's address and the connection is tied to the tools alone. An
  // Offered therefore has to stay in place, uncopied, and alive for as long as the tools can still
  // emit.
  explicit Offered(GobdToolsModel& tools) {
    QObject::connect(&tools, &GobdToolsModel::saveRequested,
                     [this](const QString& kind, const QString& name, const QByteArray& bytes) {
                       list.push_back({kind, name, bytes});
                     });
  }
  struct File {
    QString kind, name;
    QByteArray bytes;
  };
  // In the order of the signals, so index 0 is the first file offered.
  std::vector<File> list;
};

TEST_F(GobdScreens, TheAuditLogFiltersAndExportsWhatItShows) {
  AuditLogPageModel log;
  log.setStoreContext(context.get());
  // The page counts as loading before any load was started, so an empty list is not mistaken for
  // an empty log.
  EXPECT_TRUE(log.loading());
  // The entries are fed in through take() instead of load(), which lets the test choose times
  // right at the filter's edges. The first detail has quotes and a line break for the export
  // below.
  log.take({entry("document", "2026-03-31T23:59:30", "abgeschlossen", "RE-1 \"Meier\"\nBad"),
            entry("asset", "2026-03-02T08:05:00", "angelegt", "1000 Laptop", "kim@example.de"),
            entry("document", "2026-04-01T00:00:00", "gespeichert")},
           {});
  EXPECT_FALSE(log.loading());
  EXPECT_EQ(log.title(), "Änderungsprotokoll (3)");
  // The list shows minutes only, while the export keeps the full time.
  EXPECT_EQ(log.row(1).leading, "02.03.2026 08:05");
  EXPECT_EQ(log.row(1).title, "asset: angelegt");
  EXPECT_EQ(log.row(1).subtitle, "1000 Laptop · von kim@example.de");
  // Of the three entries the asset falls to the area and the one of April 1 to the upper day,
  // which leaves the entry of March 31.
  log.setArea("document");
  log.setFrom(QDate(2026, 3, 1));
  log.setTo(QDate(2026, 3, 31));
  ASSERT_EQ(log.count(), 1);
  EXPECT_EQ(log.row(0).title, "Belege: abgeschlossen");
  // The export follows the filters but writes raw values: the key "document" instead of "Belege",
  // and the time with milliseconds. The line break in the detail arrives as a space, so the entry
  // stays on one row, the quotes survive, and the empty user leaves an empty last column.
  const std::string rows = csvRows(log.csvBytes(), file("protokoll.csv", ""));
  EXPECT_EQ(rows,
            "Zeitpunkt|Bereich|ID|Aktion|Detail|Benutzer\n"
            "2026-03-31T23:59:30.000|document|x-1|abgeschlossen|RE-1 \"Meier\" Bad|\n");
  log.setSearch("GIBT ES NICHT");
  EXPECT_EQ(log.count(), 0);  // the export button is disabled by this count
  // Each filter is undone on its own; one left standing would keep the count below 3.
  log.clearFrom();
  log.clearTo();
  log.setArea("");
  log.setSearch("");
  EXPECT_EQ(log.count(), 3);
}

TEST_F(GobdScreens, TheAuditLogLoadsOnceAndNamesAFailure) {
  book("2026-03-02", "1000", "1200", "30.00");
  AuditLogPageModel log;
  log.setStoreContext(context.get());
  log.load();
  // load() delivers later, so the test waits for loading() to drop before it reads rows or error.
  ASSERT_TRUE(testing::waitUntil([&] { return !log.loading(); }));
  EXPECT_TRUE(log.error().isEmpty());
  EXPECT_GE(log.count(), 1);
  EXPECT_EQ(log.row(0).title, "booking: gebucht");
  // An entry that cannot be read ends the load with its reason instead of a spinner.
  auditStore().record(999999).put(mervask::DatabaseClient(*s().database()), Json{{"entity", 5}});
  // The record just put has a number where the entity's text belongs and no other field. A fresh
  // model starts in the loading state, so the wait below shows that a failure ends it too.
  AuditLogPageModel broken;
  broken.setStoreContext(context.get());
  broken.load();
  ASSERT_TRUE(testing::waitUntil([&] { return !broken.loading(); }));
  // Only the start is fixed; the reason behind it comes from whatever failed.
  EXPECT_TRUE(broken.error().startsWith("Änderungsprotokoll nicht lesbar: "))
      << broken.error().toStdString();
}

TEST_F(GobdScreens, TheJournalStatusCountsBatchesAndOffersTheCatchUp) {
  JournalStatusModel status;
  status.setStoreContext(context.get());
  // In QML the engine makes this call once the properties are set. Without an engine the test
  // makes it, after the context is in place.
  status.componentComplete();
  EXPECT_EQ(status.text(), "Journal: noch keine Buchungen festgeschrieben.");
  EXPECT_TRUE(status.catchUpLabel().isEmpty());
  EXPECT_FALSE(status.hasBatches());
  // One booking and one lock make one batch, which also checks the singular forms in the text.
  book("2026-01-10", "1000", "1200", "10.00");
  lockUntil("2026-01-31");
  EXPECT_EQ(status.text(),
            "Journal: 1 Buchung in 1 Stapel bis 31.01.2026, Prüfsummen und Nummernfolge geprüft.");
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.csvName(), "Journal_bis_31.01.2026.csv");
  book("2026-02-10", "1000", "1200", "20.00");
  lockUntil("2026-02-28");
  // The second batch takes only the February booking. Had it taken January's again, the text would
  // count 3 instead of 2.
  EXPECT_EQ(status.text(),
            "Journal: 2 Buchungen in 2 Stapeln bis 28.02.2026, Prüfsummen und Nummernfolge "
            "geprüft.");
  const std::string rows = csvRows(status.csvBytes(), file("journal.csv", ""));
  // rfind at position 0 matches only at the start, so the columns after these four are left open.
  EXPECT_EQ(rows.rfind("Buchungsnr.|Datum|Konto|Gegenkonto|", 0), 0u) << rows;
  // A lock that moved on without its journal (another device) offers the catch-up.
  CompanySettings firm = s().company();
  // The date is written straight to the repository, past the normal lock. The last batch still
  // ends on 28.02.2026 while the lock says 15.03.2026, and reopening makes the context see it.
  firm.lockedUntil = LocalDateTime(dayOf("2026-03-15"));
  repo->put("settings", "company", firm.toJson());
  repo->reopen(*context);
  EXPECT_EQ(status.catchUpLabel(), "Journal bis 15.03.2026 nachtragen");
  // Nothing was booked between March 1 and 15, so 0 bookings are written. The offer still goes
  // away: what counts is the day the journal reaches, not whether it gained a booking.
  status.catchUp();
  EXPECT_EQ(notices->last(), "0 Buchungen ins Journal geschrieben.");
  EXPECT_TRUE(status.catchUpLabel().isEmpty());
  // The lock is moved ahead of the journal once more, so the missing offer below can only come
  // from the role.
  firm.lockedUntil = LocalDateTime(dayOf("2026-03-31"));
  repo->put("settings", "company", firm.toJson());
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  EXPECT_TRUE(status.catchUpLabel().isEmpty());  // only with the right to write finance data
}

TEST_F(GobdScreens, TheLockMovesOnlyForwardToTheEndOfThePreviousMonth) {
  PeriodLockSectionModel section;
  section.setStoreContext(context.get());
  section.componentComplete();
  // The candidate for the lock is the last day of the month before the context's time: on March 5
  // that is 28.02.2026.
  context->setNow(at("2026-03-05T09:00:00"));
  EXPECT_EQ(section.lockText(), "Noch kein Zeitraum festgeschrieben.");
  lockUntil("2026-01-31");
  EXPECT_EQ(section.lockText(), "Festgeschrieben bis einschließlich 31.01.2026.");
  EXPECT_EQ(section.lockLabel(), "Bis 28.02.2026 festschreiben");
  EXPECT_TRUE(section.canLock());
  // lock() only puts the question. Locking starts when the question is answered yes under its own
  // id.
  section.lock();
  ASSERT_EQ(section.question().kind, "confirm");
  EXPECT_EQ(section.question().content["message"],
            "Alles bis einschließlich 28.02.2026 wird festgeschrieben. Das lässt sich nicht "
            "zurücknehmen.");
  section.answer(section.question().id, true);
  // The lock runs on after the answer, so notice and state are read only when the section is no
  // longer busy.
  ASSERT_TRUE(testing::waitUntil([&] { return !section.busy(); }));
  EXPECT_EQ(notices->last(), "Festgeschrieben bis 28.02.2026");
  // The lock has reached the candidate, so there is nothing left to lock. At 23:00 on March 31 the
  // candidate is still 28.02.2026; midnight makes it 31.03.2026. Setting the context's time is
  // enough for the section to follow.
  EXPECT_FALSE(section.canLock());
  context->setNow(at("2026-03-31T23:00:00"));
  EXPECT_FALSE(section.canLock());
  context->setNow(at("2026-04-01T00:00:00"));
  EXPECT_TRUE(section.canLock());
  EXPECT_EQ(section.lockLabel(), "Bis 31.03.2026 festschreiben");
  // In a leap year the candidate is the 29th.
  context->setNow(at("2028-03-05T09:00:00"));
  EXPECT_EQ(section.lockLabel(), "Bis 29.02.2028 festschreiben");
}

TEST_F(GobdScreens, TheInterimPagesAutomaticLockDayIsItsOwnCopy) {
  AutoLockSetting setting;
  setting.setStoreContext(context.get());
  setting.componentComplete();
  // An unset day appears as 0.
  EXPECT_EQ(setting.day(), 0);
  setting.setDay(11);
  EXPECT_TRUE(setting.dirty());
  EXPECT_FALSE(s().company().autoLockDay);  // stored only by "Speichern"
  EXPECT_TRUE(setting.save());
  EXPECT_EQ(s().company().autoLockDay, 11);
  EXPECT_FALSE(setting.dirty());
  // The way back: 0 is stored as no value, not as the number 0, so the check below finds the
  // option empty.
  setting.setDay(0);
  EXPECT_TRUE(setting.save());
  EXPECT_FALSE(s().company().autoLockDay);
}

TEST(TaxAuditParts, NamesBatchesAndTheReadMe) {
  // The slash of a quarter or month label would separate directories in a path, so it becomes a
  // hyphen. A plain year stays as it is.
  EXPECT_EQ(taxAuditFileName("Q2/2025"), "Betriebspruefung_Q2-2025.zip");
  EXPECT_EQ(taxAuditFileName("03/2025"), "Betriebspruefung_03-2025.zip");
  EXPECT_EQ(taxAuditFileName("2026"), "Betriebspruefung_2026.zip");
  // Three batches around the range from April 1 up to, but not including, July 1, 2025. The first
  // here reaches into it with April, the March one ends the day before, and the July one begins on
  // the excluded end day. Only the first may be returned.
  JournalBatch marchApril{.from = dayOf("2025-03-01"), .to = dayOf("2025-04-30")};
  JournalBatch march{.from = dayOf("2025-03-01"), .to = dayOf("2025-03-31")};
  JournalBatch july{.from = dayOf("2025-07-01"), .to = dayOf("2025-07-31")};
  const auto touching =
      batchesTouching({march, marchApril, july}, dayOf("2025-04-01"), dayOf("2025-07-01"));
  ASSERT_EQ(touching.size(), 1u);
  EXPECT_EQ(touching[0].to, dayOf("2025-04-30"));
  // With the flag set the text gains a fifth line. The archive test below counts the same 4 and 5
  // lines in the finished file.
  EXPECT_EQ(readMeLines("Q2/2025", false).size(), 4u);
  ASSERT_EQ(readMeLines("Q2/2025", true).size(), 5u);
  EXPECT_EQ(readMeLines("Q2/2025", true)[0],
            "Datenexport für die Außenprüfung (§ 147 Abs. 6 AO), Zeitraum Q2/2025, erstellt mit "
            "Korvane.");
  // The flag alone decides whether SMTP is named; without it the host is left out even though it
  // is given.
  EXPECT_EQ(mailChannels("smtp.example.de", true),
            "SMTP über smtp.example.de, Outlook-Entwurf, .eml-Datei");
  EXPECT_EQ(mailChannels("smtp.example.de", false), "Outlook-Entwurf, .eml-Datei");
}

TEST_F(GobdScreens, TheTaxAuditArchiveWithAndWithoutAJournal) {
  // Prints the first and last entry and whether Journal.csv is there, then the number of lines in
  // the read-me, split at CR LF, then whether the index names the journal. testzip() returns None
  // only if every checksum fits; otherwise the assert puts a traceback in place of the expected
  // text.
  const std::string check =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(z.namelist()[0], z.namelist()[-1], 'Journal.csv' in z.namelist())\n"
      "print(len(z.read('LIESMICH.txt').decode('cp1252').split('\\r\\n')))\n"
      "print('Journal.csv' in z.read('index.xml').decode('latin-1'))";
  // Stores the bytes under the given name and returns what the script prints. Script and path go
  // through a shell, so both are quoted.
  auto inspect = [&](const std::string& zip, const char* name) {
    const auto path = file(name, zip);
    return testing::runTool(testing::debianPython() + " -c " + testing::shellQuote(check) + " " +
                            testing::shellQuote(path.string()))
        .output;
  };
  // Built by hand with no bookings, documents or batches. The end is the first day after the
  // quarter, July 1 for Q2.
  TaxAuditInput none{.company = s().company(),
                     .from = dayOf("2025-04-01"),
                     .to = dayOf("2025-07-01"),
                     .label = "Q2/2025"};
  EXPECT_EQ(inspect(taxAuditZip(none), "ohne.zip"), "belege.csv LIESMICH.txt False\n4\nFalse\n");
  // One locked booking gives 2026 a journal batch, so the archive of that year has to contain the
  // journal.
  book("2026-01-10", "1000", "1200", "10.00", "Kasse");
  lockUntil("2026-01-31");
  GobdToolsModel tools;
  tools.setStoreContext(context.get());
  Offered offered(tools);
  // If the pool were not held, the job could be done before busy() is read and the check would
  // depend on timing.
  testing::HeldPool held;  // busy while the archive is still written
  tools.taxAuditYear(2026);
  EXPECT_TRUE(tools.busy());
  held.release();
  ASSERT_TRUE(testing::waitUntil([&] { return !offered.list.empty(); }, 30000));
  EXPECT_FALSE(tools.busy());
  EXPECT_EQ(offered.list[0].kind, "audit");
  EXPECT_EQ(offered.list[0].name, "Betriebspruefung_2026.zip");
  // The journal now leads the archive, the read-me has its fifth line and the index names the
  // file.
  EXPECT_EQ(inspect(offered.list[0].bytes.toStdString(), "mit.zip"),
            "Journal.csv LIESMICH.txt True\n5\nTrue\n");
}

// What the archive's code pages lack is written in a form they have, never
// as "?": the audit log's arrow in the tables (Windows-1252, which has the
// euro sign and the typographic quotes and dashes), and those as well in
// index.xml (ISO-8859-1). Python reads both in the encodings they declare.
TEST_F(GobdScreens, TheTaxAuditArchiveWritesWhatItsCodePagesLackInFormsTheyHave) {
  // The quotes, dashes and signs up to ™ have a place in Windows-1252 but not in ISO-8859-1; ł, ő
  // and the emoji are in neither. The ü of the name is in both and must come through unchanged.
  const std::string table = "€ „x“ ‚y‘ – — … Œ œ Š ™ ł ő 😀";
  // The firm's name ends up in index.xml and the log's detail in protokoll.csv, so the same
  // characters pass through both encodings.
  s().company().name = "Bau „Süd“ – " + table;
  s().saveCompany();
  s()._log("settings", "company", "geändert", "Kleinunternehmer: false → true; " + table);
  GobdToolsModel tools;
  tools.setStoreContext(context.get());
  Offered offered(tools);
  // The year is taken from the real clock so that the period covers the entry just logged.
  tools.taxAuditYear(LocalDateTime::now().date().year);
  ASSERT_TRUE(testing::waitUntil([&] { return !offered.list.empty(); }, 30000));
  const auto zip = file("zeichen.zip", offered.list[0].bytes.toStdString());
  // Column 4 is the detail, after time, area, id and action. newline='' leaves the line ends to
  // the csv module, as it requires.
  const std::string script =
      "import csv,io,re,sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "rows=csv.reader(io.TextIOWrapper(z.open('protokoll.csv'),encoding='cp1252',newline=''),"
      "delimiter=';')\n"
      "print([r[4] for r in rows if r[4].startswith('Kleinunternehmer')][0])\n"
      "print(re.search('<Name>(.*)</Name>',z.read('index.xml').decode('latin-1')).group(1))";
  // Python's output encoding is fixed, so the comparison does not depend on the machine's locale.
  const testing::ToolResult r =
      testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                       testing::shellQuote(script) + " " + testing::shellQuote(zip.string()));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // In the table € stays and ł becomes l; in the index € becomes EUR and ™ becomes (TM). A
  // character without a simple form is written as its code point, [U+1F600], in both.
  EXPECT_EQ(r.output,
            "Kleinunternehmer: false -> true; € „x“ ‚y‘ – — … Œ œ Š ™ l o [U+1F600]\n"
            "Bau \"Süd\" - EUR \"x\" 'y' - - ... OE oe S (TM) l o [U+1F600]\n");
}

TEST_F(GobdScreens, TheProcedureDocumentationTellsTheTruthAndIsCreatedOnlyWhenSaved) {
  GobdToolsModel tools;
  tools.setStoreContext(context.get());
  const ProcedureFacts facts = tools.facts(nullptr);
  EXPECT_EQ(facts.os, QSysInfo::prettyProductName().toStdString());
  EXPECT_NE(facts.os, "Windows");
  // Finding the location may throw. It then stays empty and the facts have to say "unbekannt", so
  // the test holds with or without a location.
  std::string location;
  try {
    location = databaseLocation();
  } catch (const std::exception&) {
  }
  EXPECT_EQ(facts.dbLocation, location.empty() ? "unbekannt" : location);
  EXPECT_EQ(facts.mailModes, "Outlook-Entwurf, .eml-Datei");
  EXPECT_FALSE(facts.serverUrl);
  EXPECT_FALSE(facts.localApi);
  EXPECT_EQ(facts.version, programVersion());
  Offered offered(tools);
  tools.procedureDoc(nullptr);
  // The document is offered before procedureDoc() returns, unlike the archive, so no wait is
  // needed. The date in its name is the fixture's day.
  ASSERT_EQ(offered.list.size(), 1u);
  EXPECT_EQ(offered.list[0].name, "Verfahrensdokumentation_2026-03-16.html");
  EXPECT_TRUE(offered.list[0].bytes.contains("<html"));
  // Offering the file is not yet success: a cancelled dialog adds no notice, and the one about the
  // marked places comes only once saving is reported.
  const std::size_t before = notices->list.size();
  tools.saveFinished("procedure", false);  // the save dialog was cancelled
  EXPECT_EQ(notices->list.size(), before);
  tools.saveFinished("procedure", true);
  EXPECT_EQ(notices->last(),
            "Verfahrensdokumentation erstellt. Gelb markierte Stellen ergänzen, dann freigeben.");
}

}  // namespace
}  // namespace korvane::ui
