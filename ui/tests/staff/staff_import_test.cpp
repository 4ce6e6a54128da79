// The import of working times: the files of other programs, the review of
// every row, the rows taken over in one transaction, and the files that are
// refused with a German message while nothing changes.
#include <gtest/gtest.h>

#include <fstream>

#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

using testing::shift;
using testing::staffFileUrl;
using testing::waitUntil;

// Feeds time sheets to the import model and compares what it offers, what it saves and what it
// tells the user. Each test first puts employees, and projects where it needs them, into the store
// and hands the model the context. Then read() runs the event loop until the model is idle and
// reports whether the review came up exactly once. The list helpers turn the model's rows into
// plain lists that can be compared whole. One model can read several files in turn, each review
// replacing the one before.
class StaffImport : public testing::StaffScreens {
 protected:
  // Reads the file through the model as the file dialog hands it over.
  bool read(ui::TimeImportModel& m, const QUrl& file, const std::string& target = "") {
    // Counted, so that a review announced twice fails just like none at all. The connection is
    // made before start(), so a signal sent during that call is not missed.
    int ready = 0;
    auto c = QObject::connect(&m, &ui::TimeImportModel::reviewReady, [&] { ++ready; });
    m.start(file, QString::fromStdString(target));
    // An ASSERT would not compile in a function that returns bool, and the disconnect below has to
    // run after a timeout too.
    EXPECT_TRUE(waitUntil([&] { return !m.busy(); }));
    // The lambda refers to the local counter, while the model lives on in the test and may read
    // again, so the connection must end with this call.
    QObject::disconnect(c);
    return ready == 1;
  }
  QStringList subtitles(const ui::TimeImportModel& m) {
    QStringList out;
    for (const QVariant& row : m.rows()) out << row.toMap()["subtitle"].toString();
    return out;
  }
  QStringList titles(const ui::TimeImportModel& m) {
    QStringList out;
    for (const QVariant& row : m.rows()) out << row.toMap()["title"].toString();
    return out;
  }
  std::vector<bool> checked(const ui::TimeImportModel& m) {
    std::vector<bool> out;
    for (const QVariant& row : m.rows()) out.push_back(row.toMap()["checked"].toBool());
    return out;
  }
};

TEST_F(StaffImport, ReviewAssignsEmployeesAndProjects) {
  Employee e = jana();
  // 07:00 to 16:00 (420 to 960 minutes) less 60 is 8 hours, the same as the sheet's first row,
  // which the review therefore marks as already there.
  e.times.push_back(shift({2026, 5, 5}));
  store().saveEmployee(e);
  employee("Tom Abel");
  const std::string kita = project("Neubau Kita", "P-2026-01").id;
  ui::TimeImportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(read(m, staffFileUrl("stunden-mai.csv")));
  EXPECT_EQ(m.title(), "4 Zeilen aus stunden-mai.csv");
  EXPECT_EQ(titles(m),
            (QStringList{"05.05.2026  07:00–16:00, Pause 60  8,00 h",
                         "14.05.2026  08:00–11:00  3,00 h", "31.05.2026  08:00–12:00  4,00 h",
                         "12.05.2026  07:00–15:00, Pause 30  7,50 h"}));
  EXPECT_EQ(subtitles(m),
            (QStringList{
                "Jana Köhler · Rohbau · schon vorhanden", "Jana Köhler · Neubau Kita · Schalung",
                "Jana Köhler · Neubau Kita · Neubau Kita", "Müller: nicht zugeordnet · Rohbau"}));
  // A row starts checked if it is new and has an employee: the first is a duplicate, the last has
  // nobody for Müller.
  EXPECT_EQ(checked(m), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(m.confirmLabel(), "2 übernehmen");
  m.setChecked(3, true);  // nobody to take it
  EXPECT_EQ(m.selectedCount(), 2);
  m.setChecked(1, false);
  EXPECT_EQ(m.confirmLabel(), "1 übernehmen");
  m.setChecked(1, true);

  int finished = 0;
  QObject::connect(&m, &ui::TimeImportModel::finished, [&] { ++finished; });
  ASSERT_TRUE(m.confirm());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(notices->last(), "2 Zeilen übernommen");
  // One earlier shift plus the two imported ones, 14 May at index 1 and 31 May at index 2. Read
  // through the store, since e is a copy from before the import.
  const auto& times = store().employee(e.id)->times;
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[1].projectId, kita);
  EXPECT_EQ(times[2].projectId, kita);
  EXPECT_EQ(times[2].activity, "Neubau Kita");
  EXPECT_EQ(store().auditFor(e.id).back().action, "Arbeitszeiten importiert aus stunden-mai.csv");
  // Asks the stored record, so an import that changed only the objects in memory would fail here.
  EXPECT_EQ(stored(e.id)->times.size(), 3u);

  // The same file again: every row of hers is there already.
  ASSERT_TRUE(read(m, staffFileUrl("stunden-mai.csv")));
  // The two rows taken over now count as duplicates too, so nothing is selected and confirm()
  // returns false.
  EXPECT_EQ(checked(m), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(subtitles(m).filter("schon vorhanden").size(), 3);
  EXPECT_EQ(m.selectedCount(), 0);
  EXPECT_FALSE(m.confirm());
}

TEST_F(StaffImport, WorkbookAndTimeRecords) {
  // The underscore is needed: a local named jana would already hide the fixture's jana() in its
  // own initialiser.
  const std::string jana_ = jana().id, tom = employee("Tom Abel").id;
  project("Neubau Kita", "P-2026-01");
  ui::TimeImportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(read(m, staffFileUrl("zeiten-mai.xlsx")));
  // The night shift's end lies on the next day: 22:00 to 06:00 is 480 minutes, less 30 is 450,
  // shown as 7,50 h.
  EXPECT_EQ(titles(m), (QStringList{"04.05.2026  07:00–15:30, Pause 30  8,00 h",
                                    "05.05.2026  07:00–15:30, Pause 30  8,00 h",
                                    "06.05.2026  22:00–06:00, Pause 30  7,50 h"}));
  EXPECT_EQ(subtitles(m),
            (QStringList{"Jana Köhler · Neubau Kita · Schalung",
                         "Tom Abel · Neubau Kita · Bewehrung", "Tom Abel · Nachtschicht"}));

  // A printed record of eight pages: the first six are read, the title says so.
  ASSERT_TRUE(read(m, staffFileUrl("nachweis-8-seiten.pdf"), jana_));
  EXPECT_EQ(m.title(), "6 Zeilen aus nachweis-8-seiten.pdf, nur die ersten 6 Seiten gelesen");
  EXPECT_EQ(m.selectedCount(), 6);
  ASSERT_TRUE(read(m, staffFileUrl("nachweis-kurz.pdf"), tom));
  EXPECT_EQ(m.title(), "2 Zeilen aus nachweis-kurz.pdf");
  // The second row has hours but no start or end, so its title leaves the clock times out.
  EXPECT_EQ(titles(m),
            (QStringList{"04.05.2026  07:00–16:00, Pause 60  8,00 h", "05.05.2026  6,50 h"}));
}

// From the employee page every row goes to its employee, whoever the file
// names; the notice counts the rows added and names those without hours.
TEST_F(StaffImport, ToOneEmployeeSkippingRowsWithoutHours) {
  const std::string tom = employee("Tom Abel").id;
  jana();
  ui::TimeImportModel m;
  m.setStoreContext(context.get());
  ASSERT_TRUE(read(m, staffFileUrl("null-stunden.csv"), tom));
  // No project exists in this test, so the sheet's project name stays in the subtitle with a
  // remark and the row can still be taken.
  EXPECT_EQ(subtitles(m),
            (QStringList{"Tom Abel · Schalung", "Tom Abel · nur Pause",
                         "Tom Abel · Lager Ost (kein passendes Projekt) · Aufräumen", "Tom Abel"}));
  // A row without hours still counts as selected here and drops out in confirm(), hence four
  // selected and three saved.
  EXPECT_EQ(m.selectedCount(), 4);
  ASSERT_TRUE(m.confirm());
  EXPECT_EQ(notices->last(), "3 Zeilen übernommen, 1 Zeile ohne Stunden übersprungen");
  EXPECT_EQ(store().employee(tom)->times.size(), 3u);
}

TEST_F(StaffImport, UnreadableFilesChangeNothing) {
  Employee e = jana();
  e.times.push_back(shift({2026, 5, 4}));
  store().saveEmployee(e);
  // The JSON of the stored record, so the comparison after each file covers the whole employee,
  // her one shift included.
  const Json before = stored(e.id)->toJson();
  const auto dir = testing::testOutDir("ui-staff-import");
  const auto huge = dir / "riesig.csv";
  {
    std::ofstream out(huge, std::ios::binary);
    out << "Datum;Stunden\n";
    const std::string line = "04.05.2026;8\n";
    // Each line has 13 bytes, so 4113645 of them make just over 51 MB. The rows themselves are
    // well formed, which leaves the size as the reason to refuse the file.
    for (int i = 0; i < 51 * 1024 * 1024 / static_cast<int>(line.size()) + 1; ++i) out << line;
  }
  const auto headerOnly = dir / "nur-kopf.csv";
  // The columns are found but no row follows, which has a message of its own without the common
  // start.
  std::ofstream(headerOnly) << "Datum;Beginn;Ende\n";
  const std::string columns =
      "Datei nicht lesbar: Keine Spalten „Datum“ und „Stunden“ bzw. „Beginn“/„Ende“ gefunden.";
  struct Case {
    QUrl file;
    std::string message;  // the start of it
  };
  auto local = [](const std::filesystem::path& p) {
    return QUrl::fromLocalFile(QString::fromStdString(p.string()));
  };
  const Case cases[] = {
      {staffFileUrl("ohne-spalten.csv"), columns},
      {staffFileUrl("leer.csv"), columns},
      {staffFileUrl("kaputt.xlsx"), "Datei nicht lesbar: "},
      {staffFileUrl("kaputt.pdf"), "Datei nicht lesbar: "},
      {staffFileUrl("nachweis-kennwort.pdf"), "Datei nicht lesbar: "},
      {staffFileUrl("gibt-es-nicht.csv"), "Datei nicht lesbar: "},
      {local(huge), "Datei nicht lesbar: Die Datei ist größer als 50 MB."},
      {local(headerOnly), "Keine Arbeitszeiten erkannt (Datum mit Beginn/Ende oder Stunden)."},
  };
  ui::TimeImportModel m;
  m.setStoreContext(context.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.fileName().toStdString());
    // Emptied for each file, so the size check below counts this file's notices alone.
    notices->list.clear();
    EXPECT_FALSE(read(m, c.file, e.id));
    ASSERT_EQ(notices->list.size(), 1u);
    EXPECT_TRUE(notices->lastIsError());
    EXPECT_TRUE(notices->last().starts_with(c.message)) << notices->last();
    // Some cases give only the common start of the message; this asks for a reason after it.
    EXPECT_GT(notices->last().size(), std::string("Datei nicht lesbar: ").size());
    EXPECT_TRUE(m.entries().empty());
    EXPECT_EQ(stored(e.id)->toJson(), before);
  }
  std::filesystem::remove(huge);
}

}  // namespace
}  // namespace korvane
