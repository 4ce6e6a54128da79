/*
 * Checks the journal of locked bookings: batches whose entries are numbered without gaps and which
 * are chained by SHA-256 hashes. buildJournalBatch() sorts and numbers bookings after the previous
 * batch, journalAppendViolation() compares one stored batch with the one before it, and
 * verifyJournal() goes through a whole list and says how far the ledger may rely on it. The tests
 * go from the stored JSON and the hashed text over building and checking to random damage. At the
 * end a Python script recomputes the chains from files.
 */
#include "core/src/ledger/journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/json_sorted.h"
#include "core/src/files/extras.h"
#include "core/src/sales/books.h"
#include "core/tests/support/json_keys.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

// A fixed time, since createdAt is part of the hashed content and of the texts compared below.
const LocalDateTime kCreated = LocalDateTime::parse("2024-04-02T07:15:30.250Z");

// A plain payment without tax or cost centre, so its stored form has none of the optional keys.
// The tests vary date, document and amount, on which order and totals depend.
DatevBooking booking(Date date, const char* document, const char* amount = "119") {
  return DatevBooking{.date = date,
                      .account = "1200",
                      .counter = "8400",
                      .amount = Decimal::parse(amount),
                      .debit = true,
                      .document = document,
                      .text = "Zahlung"};
}

// With no previous batch the numbers start at 1 and the previous hash is empty. The batch covers
// the whole of March, its last day included.
JournalBatch firstBatch(std::vector<DatevBooking> bookings = {}) {
  return buildJournalBatch(bookings, "SKR03", Date{2024, 3, 1}, nullptr, Date{2024, 3, 31},
                           "kim@example.de", kCreated);
}

// Starts on the day after the previous batch ends, the only start that buildJournalBatch()
// accepts. The user is left empty, and the time is the same as in the first batch.
JournalBatch after(const JournalBatch& previous, Date to, std::vector<DatevBooking> bookings = {}) {
  return buildJournalBatch(bookings, "SKR03", previous.to.addDays(1), &previous, to, "", kCreated);
}

// The bookings of the small firm's March and April as the repository gathers them.
std::vector<DatevBooking> firmBookings(const std::string& chart, const BookingPeriod& period) {
  // The period ends before its second date, while a batch includes its last day. Bookings up to 1
  // April therefore belong to a batch that ends on 31 March.
  return testing::bookingsOf(testing::smallFirmMarch(chart), period);
}

TEST(JournalBatchJson, StoredFormReadsBackToTheSameBytes) {
  DatevBooking full = booking(Date{2024, 3, 5}, "RE-1");
  full.kost = "P1";
  full.kost2 = "Los 2";
  full.tax = "19.00"_d;
  full.taxAccount = "1776";
  full.taxOnCounter = true;
  // A zero is a value and is stored; only an unset optional is left out of the JSON.
  full.rcTax = "0"_d;
  // Passed in the wrong order of days: the entry of 4 March becomes number 1, so full is
  // entries[1] below.
  JournalBatch b = firstBatch({full, booking(Date{2024, 3, 4}, "RE-0", "19.50")});
  Json j = b.toJson();
  // The order of the keys is checked too, because the stored text must come back byte for byte.
  EXPECT_EQ(testing::keysOf(j),
            (std::vector<std::string>{"from", "to", "firstNumber", "createdAt", "user", "chart",
                                      "previousHash", "entries", "hash"}));
  EXPECT_EQ(j["createdAt"], "2024-04-02T07:15:30.250Z");
  // Amounts are stored as strings without trailing zeros: 19.50 becomes 19.5. Optional fields that
  // are not set do not appear.
  EXPECT_EQ(j["entries"][0].dump(),
            R"({"nr":1,"date":"2024-03-04","account":"1200","counter":"8400","amount":"19.5",)"
            R"("debit":true,"document":"RE-0","text":"Zahlung"})");
  EXPECT_EQ(testing::keysOf(j["entries"][1]),
            (std::vector<std::string>{"nr", "date", "account", "counter", "amount", "debit",
                                      "document", "text", "kost", "kost2", "tax", "taxAccount",
                                      "taxOnCounter", "rcTax"}));
  EXPECT_EQ(j["entries"][1]["tax"], "19");
  const std::string stored = j.dump();
  JournalBatch read = JournalBatch::fromJson(Json::parse(stored));
  EXPECT_EQ(read, b);
  EXPECT_EQ(read.toJson().dump(), stored);
  // The hash can be recomputed from what was read back. If reading lost or changed a field, each
  // stored batch would look altered.
  EXPECT_EQ(read.computeHash(), b.hash);
  // The hash covers the stored map without its own hash field, with the keys sorted. Both ways of
  // writing that text must agree.
  Json content = b.toJson();
  content.erase("hash");
  EXPECT_EQ(b.canonicalContent(), jsonEncodeSorted(content));

  // Microseconds stay when there are any; a local time is taken to UTC.
  JournalBatch micro = b;
  micro.createdAt = LocalDateTime::parse("2024-04-02T07:15:30.250125Z");
  EXPECT_EQ(micro.toJson()["createdAt"], "2024-04-02T07:15:30.250125Z");
  EXPECT_EQ(JournalBatch::fromJson(micro.toJson()).toJson().dump(), micro.toJson().dump());

  // Missing keys of an entry take their defaults; a false taxOnCounter is left out.
  JournalEntry e = JournalEntry::fromJson(Json{{"nr", 3}, {"date", "2024-03-05"}});
  EXPECT_TRUE(e.debit);
  EXPECT_FALSE(e.taxOnCounter);
  EXPECT_EQ(e.amount, "0"_d);
  EXPECT_EQ(e.toJson().dump(),
            R"({"nr":3,"date":"2024-03-05","account":"","counter":"","amount":"0","debit":true,)"
            R"("document":"","text":""})");
  JournalEntry noTaxOnCounter =
      JournalEntry::fromJson(Json{{"nr", 3}, {"date", "2024-03-05"}, {"taxOnCounter", false}});
  EXPECT_FALSE(noTaxOnCounter.toJson().contains("taxOnCounter"));
  // A number stored as a string is refused rather than converted, and so is an entry without a
  // date. Only nr and date have no default here.
  EXPECT_THROW(JournalEntry::fromJson(Json{{"nr", "3"}, {"date", "2024-03-05"}}), TypeError);
  EXPECT_THROW(JournalEntry::fromJson(Json{{"nr", 3}}), TypeError);
  // The id is made from the last day of the batch, so two batches that end on the same day have
  // the same id.
  EXPECT_EQ(b.id(), "j-20240331");
  EXPECT_EQ(b.total(), "138.5"_d);
  EXPECT_EQ(b.lastNumber(), 2);
}

// Fixes the exact text that is hashed. A change in key order, number form or time format would
// invalidate the hashes of batches already stored.
TEST(JournalHash, Sha256OverTheSortedContent) {
  JournalBatch b = firstBatch({booking(Date{2024, 3, 5}, "RE-1")});
  const std::string canonical = b.canonicalContent();
  EXPECT_EQ(
      canonical,
      R"({"chart":"SKR03","createdAt":"2024-04-02T07:15:30.250Z","entries":[{"account":"1200",)"
      R"("amount":"119","counter":"8400","date":"2024-03-05","debit":true,"document":"RE-1",)"
      R"("nr":1,"text":"Zahlung"}],"firstNumber":1,"from":"2024-03-01","previousHash":"",)"
      R"("to":"2024-03-31","user":"kim@example.de"})");
  Json content = b.toJson();
  content.erase("hash");
  EXPECT_EQ(canonical, jsonEncodeSorted(content));
  EXPECT_EQ(b.hash, fileSha256Hex(canonical));
  EXPECT_EQ(b.hash.size(), 64u);
}

// Entries are sorted by date and then by document, and numbered in that order. Z comes first
// because of its earlier day; A goes before B on the same day.
TEST(JournalBuild, NumbersFollowOnSortedByDateAndDocument) {
  JournalBatch first = firstBatch({booking(Date{2024, 3, 9}, "B"), booking(Date{2024, 3, 2}, "Z"),
                                   booking(Date{2024, 3, 9}, "A")});
  EXPECT_EQ(first.firstNumber, 1);
  EXPECT_EQ(first.previousHash, "");
  ASSERT_EQ(first.entries.size(), 3u);
  EXPECT_EQ(first.entries[0].document, "Z");
  EXPECT_EQ(first.entries[1].document, "A");
  EXPECT_EQ(first.entries[2].nr, 3);
  EXPECT_EQ(first.user, "kim@example.de");

  // 57 entries, then an empty batch, then one more: the empty batch takes no number.
  std::vector<DatevBooking> many(57, booking(Date{2024, 3, 3}, "X"));
  JournalBatch fiftySeven = firstBatch(many);
  JournalBatch empty = after(fiftySeven, Date{2024, 4, 30});
  EXPECT_EQ(empty.firstNumber, 58);
  // An empty batch has a last number one below its first, here 57 and 58. This lets the next batch
  // start at 58 without a special case.
  EXPECT_EQ(empty.lastNumber(), 57);
  // Even without entries the batch takes its place in the chain, and the next one refers to its
  // hash.
  EXPECT_EQ(empty.previousHash, fiftySeven.hash);
  EXPECT_EQ(empty.total(), "0"_d);
  JournalBatch next = after(empty, Date{2024, 5, 31}, {booking(Date{2024, 5, 2}, "M")});
  EXPECT_EQ(next.firstNumber, 58);
  EXPECT_EQ(next.entries[0].nr, 58);
  EXPECT_EQ(journalAppendViolation(nullptr, first.toJson()), std::nullopt);
  // Named variables, because the check takes the previous batch by pointer.
  Json e = empty.toJson(), n = next.toJson(), f = fiftySeven.toJson();
  EXPECT_EQ(journalAppendViolation(&f, e), std::nullopt);
  EXPECT_EQ(journalAppendViolation(&e, n), std::nullopt);

  // The end lies one day before the start. A batch of a single day would be allowed, one of less
  // is not.
  try {
    buildJournalBatch({}, "SKR03", Date{2024, 3, 2}, nullptr, Date{2024, 3, 1}, "", kCreated);
    FAIL();
  } catch (const StateError& ex) {
    EXPECT_STREQ(ex.what(), "Zeitraum endet vor dem Beginn");
  }
  // The first batch ends on 31 March, so a start on 2 April would leave 1 April in no batch.
  try {
    buildJournalBatch({}, "SKR03", Date{2024, 4, 2}, &first, Date{2024, 4, 30}, "", kCreated);
    FAIL();
  } catch (const StateError& ex) {
    EXPECT_STREQ(ex.what(), "Der Stapel muss am 01.04.2024 beginnen.");
  }
}

// In Berlin the clock changed on 31 March and 27 October 2024, the two days on which batches end
// here. The day after must be found by the calendar: midnight of 27 October plus 24 hours is still
// 27 October, at 23:00.
TEST(JournalAppend, DaysFollowOnAcrossDaylightSavingChanges) {
  const char* tz = std::getenv("TZ");
  // Copied before the variable is set, since setenv() may overwrite the text that getenv() points
  // to.
  const std::string saved = tz ? tz : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library read the changed variable; needed again after it is restored.
  tzset();
  JournalBatch march = firstBatch();
  JournalBatch april = after(march, Date{2024, 10, 27});
  EXPECT_EQ(april.from, (Date{2024, 4, 1}));
  JournalBatch october = after(april, Date{2024, 11, 30});
  EXPECT_EQ(october.from, (Date{2024, 10, 28}));
  Json m = march.toJson(), a = april.toJson(), o = october.toJson();
  EXPECT_EQ(journalAppendViolation(&m, a), std::nullopt);
  EXPECT_EQ(journalAppendViolation(&a, o), std::nullopt);
  // Later tests convert to local time in the same process, so the old zone must come back. A
  // variable that was not set is removed, as an empty TZ does not mean the same as none.
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// A stored map changed after hashing, and hashed again where the rule is not the hash.
Json changed(const JournalBatch& b, const std::function<void(Json&)>& change, bool rehash) {
  // Works on the stored map, not on the batch, so that values can be set which buildJournalBatch()
  // would refuse.
  Json j = b.toJson();
  change(j);
  // Must come after the change. With a matching hash the check gets past the hash rule and reaches
  // the rule under test. The changed map still has to be readable for this.
  if (rehash) j["hash"] = JournalBatch::fromJson(j).computeHash();
  return j;
}

// Gives each rule one batch that breaks it and expects the message of that rule alone. The checks
// inside the batch come before the comparison with its predecessor, so a case for a later rule
// must satisfy the earlier ones.
TEST(JournalAppend, EachRuleGivesItsMessage) {
  // The first batch holds numbers 1 and 2, the second number 3. The numbers in the messages below
  // follow from this.
  JournalBatch first = firstBatch({booking(Date{2024, 3, 5}, "A"), booking(Date{2024, 3, 6}, "B")});
  JournalBatch second = after(first, Date{2024, 4, 30}, {booking(Date{2024, 4, 5}, "C")});
  const Json prev = first.toJson();
  struct {
    const char* name;
    const Json* previous;
    Json batch;
    std::optional<std::string> message;
  } cases[] = {
      {"fits", &prev, second.toJson(), std::nullopt},
      {"unreadable", &prev, Json{{"from", "2024-04-01"}}, "Journalstapel unlesbar"},
      {"not a map", &prev, Json::array(), "Journalstapel unlesbar"},
      {"amount changed", &prev,
       changed(
           second, [](Json& j) { j["entries"][0]["amount"] = "120"; }, false),
       "Prüfsumme des Journalstapels stimmt nicht"},
      {"text changed", &prev,
       changed(
           second, [](Json& j) { j["entries"][0]["text"] = "Zahlung "; }, false),
       "Prüfsumme des Journalstapels stimmt nicht"},
      {"created changed", &prev,
       changed(
           second, [](Json& j) { j["createdAt"] = "2024-04-02T07:15:30.251Z"; }, false),
       "Prüfsumme des Journalstapels stimmt nicht"},
      {"gap in numbers", &prev,
       changed(
           second, [](Json& j) { j["entries"][0]["nr"] = 4; }, true),
       "Buchungsnummern nicht fortlaufend"},
      {"outside", &prev,
       changed(
           second, [](Json& j) { j["entries"][0]["date"] = "2024-05-01"; }, true),
       "Buchung 3 liegt außerhalb des Zeitraums"},
      {"ends before", &prev,
       changed(
           after(first, Date{2024, 4, 30}), [](Json& j) { j["to"] = "2024-03-31"; }, true),
       "Zeitraum endet vor dem Beginn"},
      {"other device", &prev,
       changed(
           second,
           [](Json& j) {
             // Both numbers are changed together. With only one of them changed the batch would
             // contradict itself and fail as not consecutive, before it is compared with the 2
             // that the previous batch ends on.
             j["firstNumber"] = 2;
             j["entries"][0]["nr"] = 2;
           },
           true),
       "Buchungsnummer 2 schließt nicht an 2 an (ein anderes Gerät hat schon festgeschrieben)"},
      {"days do not follow", &prev,
       changed(
           second,
           [](Json& j) {
             // One day later than allowed, so 1 April is covered by neither batch. The entry stays
             // inside the shortened period, or the rule on dates would answer first.
             j["from"] = "2024-04-02";
             j["entries"][0]["date"] = "2024-04-05";
           },
           true),
       "Zeitraum schließt nicht an den 31.03.2024 an"},
      {"other previous hash", &prev,
       changed(
           second, [](Json& j) { j["previousHash"] = std::string(64, '0'); }, true),
       "Journalstapel verweist auf eine andere Vorgänger-Prüfsumme"},
      {"first not at 1", nullptr, second.toJson(), "Das Journal muss mit Buchung 1 beginnen"},
      {"first with a previous hash", nullptr,
       changed(
           first, [](Json& j) { j["previousHash"] = "ab"; }, true),
       "Das Journal muss mit Buchung 1 beginnen"},
      {"first fits", nullptr, first.toJson(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(journalAppendViolation(c.previous, c.batch), c.message) << c.name;
  // The previous batch can be the unreadable one as well, and the answer is the same message.
  const Json broken = Json{{"to", "2024-03-31"}};
  EXPECT_EQ(journalAppendViolation(&broken, second.toJson()), "Journalstapel unlesbar");
}

// Checks a whole journal in which one batch was changed and two devices went on from the same
// batch. Problems are reported for all batches, while the ledger takes only the run from the start
// in which each period follows on the one before.
TEST(JournalVerify, ProblemsAndTheRunTheLedgerTakes) {
  JournalBatch march = firstBatch({booking(Date{2024, 3, 5}, "A")});
  JournalBatch april = after(march, Date{2024, 4, 30}, {booking(Date{2024, 4, 5}, "B")});
  // Two devices lock from the same last batch to different dates.
  JournalBatch mayHere = after(april, Date{2024, 5, 31}, {booking(Date{2024, 5, 5}, "C")});
  JournalBatch juneThere = after(april, Date{2024, 6, 30},
                                 {booking(Date{2024, 5, 5}, "C"), booking(Date{2024, 6, 5}, "D")});
  Json tampered = april.toJson();
  // The hash field is left as it was. May still refers to the hash stored in April, so the change
  // shows up once, at April, and not again at May.
  tampered["entries"][0]["amount"] = "1190";
  // Deliberately out of order; the check sorts the batches by date itself.
  std::vector<Json> maps{juneThere.toJson(), tampered, march.toJson(), mayHere.toJson()};

  JournalCheck check = verifyJournal(maps);
  ASSERT_EQ(check.batches.size(), 4u);
  EXPECT_EQ(check.batches[0].to, (Date{2024, 3, 31}));
  EXPECT_EQ(check.batches[3].to, (Date{2024, 6, 30}));
  // The tampered April is still taken; June overlaps May and ends the run.
  EXPECT_EQ(check.ledgerRun, 3u);
  EXPECT_EQ(check.until(), (Date{2024, 5, 31}));
  EXPECT_EQ(check.ledgerBatches().back().to, (Date{2024, 5, 31}));
  // Counts the entries of all four batches, 1 + 1 + 1 + 2, including June, which is outside the
  // run.
  EXPECT_EQ(check.entries(), 5);
  // The ledger shows the amount as stored, 1,190 and not the 119 that was locked. The reported
  // problem is what tells the two apart.
  EXPECT_EQ(check.ledgerBatches()[1].entries[0].amount, "1190"_d);
  // June also refers to another previous hash, but for each batch only the first broken rule is
  // given. The last message is about the ledger: it says from which day the bookings come from the
  // documents again.
  EXPECT_EQ(check.problems,
            (std::vector<std::string>{
                "Stapel 01.04.2024 bis 30.04.2024: Prüfsumme des Journalstapels stimmt nicht",
                "Stapel 01.05.2024 bis 30.06.2024: Buchungsnummer 3 schließt nicht an 3 an (ein "
                "anderes Gerät hat schon festgeschrieben)",
                "Stapel 01.05.2024 bis 30.06.2024: Zeitraum schließt nicht an den 31.05.2024 an; "
                "das Hauptbuch nimmt ab dem 01.06.2024 die Buchungen der Belege"}));

  // An unreadable batch is reported; the next is checked against the last readable one.
  JournalCheck gap = verifyJournal({march.toJson(), Json{{"to", "2024-04-30"}}, mayHere.toJson()});
  // The unreadable map is not among the batches, though it is among the problems.
  ASSERT_EQ(gap.batches.size(), 2u);
  // March alone: the next readable batch starts in May, so April is missing and the run ends.
  EXPECT_EQ(gap.ledgerRun, 1u);
  EXPECT_EQ(gap.problems.front(), "Stapel: Journalstapel unlesbar");
  EXPECT_EQ(gap.problems[1],
            "Stapel 01.05.2024 bis 31.05.2024: Buchungsnummer 3 schließt nicht an 1 an (ein "
            "anderes Gerät hat schon festgeschrieben)");

  JournalCheck none = verifyJournal({});
  EXPECT_TRUE(none.batches.empty());
  EXPECT_EQ(none.until(), std::nullopt);
  EXPECT_EQ(none.entries(), 0);
  EXPECT_TRUE(verifyJournal({march.toJson(), april.toJson()}).problems.empty());

  // No stored batch gives a null pointer, which journalAppendViolation() takes as the start of a
  // journal.
  EXPECT_EQ(lastJournalBatch({}), nullptr);
  // The batch with the latest end, wherever it stands in the list. The result points into the
  // vector that was passed, so that vector has to outlive it.
  EXPECT_EQ(lastJournalBatch(maps), &maps[0]);
  std::vector<Json> same{march.toJson(), march.toJson()};
  // With equal dates the first one in the list is taken.
  EXPECT_EQ(lastJournalBatch(same), &same[0]);
}

TEST(JournalCsv, OneLinePerEntryInGermanForm) {
  DatevBooking quoted = booking(Date{2024, 3, 5}, "RE \"1\"", "1234.5");
  quoted.text = "Zahlung \"Meier\"; Rest";
  quoted.kost = "P1";
  quoted.debit = false;
  JournalBatch b = firstBatch({quoted, booking(Date{2024, 3, 6}, "RE-2", "0.005")});
  // The time is stored in UTC but the day is written in local time, which depends on the zone of
  // the machine. The expected text is therefore computed the same way.
  const std::string local = dateDe(b.createdAt.toLocal());
  EXPECT_EQ(journalCsv(std::vector<JournalBatch>{b}),
            "Buchungsnr.;Datum;Konto;Gegenkonto;Soll/Haben;Betrag;Beleg;Buchungstext;Kostenstelle;"
            "Festgeschrieben am;Prüfsumme Stapel\r\n"
            "1;05.03.2024;1200;8400;H;1234,50;\"RE \"\"1\"\"\";\"Zahlung \"\"Meier\"\"; Rest\";"
            "\"P1\";" +
                local + ";" + b.hash +
                "\r\n"
                "2;06.03.2024;1200;8400;S;0,01;\"RE-2\";\"Zahlung\";\"\";" +
                local + ";" + b.hash + "\r\n");
}

// Random changes of stored batch maps: keys dropped, values replaced by values
// of other kinds or extreme ones. The check must always answer.
TEST(JournalFuzz, MutatedBatchesAlwaysGiveACheck) {
  std::vector<DatevBooking> bookings = firmBookings("SKR03", {Date{2024, 3, 1}, Date{2024, 4, 1}});
  JournalBatch march = firstBatch(bookings);
  JournalBatch april = after(march, Date{2024, 4, 30}, {booking(Date{2024, 4, 3}, "X")});
  const std::vector<Json> base{march.toJson(), april.toJson()};
  // Values of the wrong kind and at the edges: integers beyond what a double holds exactly or a
  // signed 64-bit number can hold, a day that does not exist, an hour 25, and a decimal with a
  // huge exponent.
  const std::vector<Json> oddValues{nullptr,
                                    true,
                                    -1,
                                    0,
                                    9007199254740993LL,
                                    18446744073709551615ULL,
                                    1.5,
                                    -1e308,
                                    "",
                                    "2024-02-30",
                                    "9999-12-31",
                                    "0000-01-01",
                                    "1e999999",
                                    "-0",
                                    "x",
                                    Json::array(),
                                    Json::object(),
                                    "2024-03-31T25:00:00Z",
                                    "99999999999999999999999999.99"};
  // A fixed seed, so a failure comes back on the next run. The generator's numbers are laid down
  // by the C++ standard, unlike those of its distributions, and pick() uses a plain remainder.
  std::mt19937_64 rng(20240331);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Goes down into the map at random. At an object or array that is not empty it descends in two
  // of three cases, and otherwise replaces the whole value. A std::function is used since the
  // lambda calls itself.
  std::function<void(Json&)> mutate = [&](Json& v) {
    if (v.is_object() && !v.empty() && pick(3) != 0) {
      auto it = std::next(v.begin(), static_cast<std::ptrdiff_t>(pick(v.size())));
      // At an object one change in four drops the key, at an array one in five drops the element.
      // Empty containers never get here, so pick() is not asked for a remainder by zero.
      if (pick(4) == 0)
        v.erase(it.key());
      else
        mutate(it.value());
    } else if (v.is_array() && !v.empty() && pick(3) != 0) {
      std::size_t i = pick(v.size());
      if (pick(5) == 0)
        v.erase(i);
      else
        mutate(v[i]);
    } else {
      v = oddValues[pick(oddValues.size())];
    }
  };
  // Limits the time on slow machines. The loop ends after 3,000 runs or four seconds, whichever
  // comes first, and at least 101 runs are demanded at the end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int runs = 0;
  while (runs < 3000 && std::chrono::steady_clock::now() < deadline) {
    std::vector<Json> maps = base;
    // One to four changes, which may hit the same batch twice. They replace the content of a map
    // but never remove one from the list, so maps[0] and maps[1] can be read below.
    for (int k = 0, n = 1 + static_cast<int>(pick(4)); k < n; ++k) mutate(maps[pick(maps.size())]);
    if (pick(10) == 0) maps.push_back(oddValues[pick(oddValues.size())]);
    JournalCheck check;
    ASSERT_NO_THROW(check = verifyJournal(maps)) << maps[0].dump() << "\n" << maps[1].dump();
    // Unreadable maps may drop out, but no batch may be invented, and the run cannot be longer
    // than the batches that were read.
    EXPECT_LE(check.batches.size(), maps.size());
    EXPECT_LE(check.ledgerRun, check.batches.size());
    ASSERT_NO_THROW(journalAppendViolation(&maps[0], maps[1]));
    // The hashed text is the sorted JSON of what the batch stores.
    for (const JournalBatch& b : check.batches) {
      Json content = b.toJson();
      content.erase("hash");
      ASSERT_EQ(b.canonicalContent(), jsonEncodeSorted(content));
    }
    ++runs;
  }
  EXPECT_GT(runs, 100);
}

// The chains the outside check reads: each as the list of its stored maps.
TEST(JournalOutsideCheck, PythonRecomputesEveryChainAndFindsEveryTamperedCopy) {
  const std::filesystem::path dir = testing::testOutDir("journal");
  // Files of an earlier run would be read by the script as well and upset the count of reports at
  // the end.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry);
  auto write = [&](const std::string& name, const std::string& text) {
    testing::writeOut(dir / name, text);
  };
  struct Chain {
    std::string name;
    std::vector<JournalBatch> batches;
  };
  std::vector<Chain> chains;
  for (const char* chart : {"SKR03", "SKR04"}) {
    JournalBatch march =
        buildJournalBatch(firmBookings(chart, {Date{2024, 3, 1}, Date{2024, 4, 1}}), chart,
                          Date{2024, 3, 1}, nullptr, Date{2024, 3, 31}, "kim@example.de", kCreated);
    // Uses the current time, so real fractions of a second go through writing and hashing too. The
    // files therefore differ from run to run.
    JournalBatch april = buildJournalBatch(
        firmBookings(chart, {Date{2024, 4, 1}, Date{2024, 5, 1}}), chart, Date{2024, 4, 1}, &march,
        Date{2024, 4, 30}, "kim@example.de", LocalDateTime::nowUtc());
    // A batch without bookings at the end of the chain, so the script also has to deal with an
    // empty list of entries.
    JournalBatch may = after(april, Date{2024, 5, 31});
    chains.push_back({std::string("kleinbetrieb-") + chart, {march, april, may}});
  }
  DatevBooking odd = booking(Date{2024, 3, 5}, "Ä-1 \"x\"");
  // Characters that JSON writers may treat differently: umlauts, quotation marks, a line break, a
  // tab, a backslash, an emoji, a private-use character and a control character.
  odd.text = std::string("Grüße\n\t\\ 😀 \xEE\x80\x80 ") + std::string(1, '\x01');
  odd.kost = "Ümlaut";
  odd.tax = "0.001"_d;
  chains.push_back({"zeichen", {firstBatch({odd})}});

  for (const Chain& c : chains) {
    Json list = Json::array();
    for (const JournalBatch& b : c.batches) list.push_back(b.toJson());
    write("chain-" + c.name + ".json", list.dump());
    Json tampered = list;
    // Only the amount changes and the stored hash stays, so the recomputed hash cannot match.
    tampered[0]["entries"][0]["amount"] = "0.01";
    write("tampered-" + c.name + ".json", tampered.dump());
    // The CSV file is written in the ANSI encoding, unlike the JSON files beside it.
    write("journal-" + c.name + ".csv", encodeAnsi(journalCsv(c.batches)));
  }
  // March followed by May, with April left out. Each batch is intact and its own hash is right, so
  // only the link between the two can give the gap away.
  Json skipped = Json::array({chains[0].batches[0].toJson(), chains[0].batches[2].toJson()});
  write("tampered-luecke.json", skipped.dump());

  testing::ToolResult r =
      testing::runTool(testing::debianPython() + " " + KORVANE_SOURCE_DIR +
                       "/core/tests/ledger/journal_check.py " + testing::shellQuote(dir.string()));
  // Stops here if the script failed, with its output as the message, since that output is read as
  // JSON next.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Json report = Json::parse(r.output);
  std::size_t seen = 0;
  for (const Chain& c : chains) {
    EXPECT_EQ(report["chain-" + c.name + ".json"]["problems"], Json::array()) << c.name;
    EXPECT_FALSE(report["tampered-" + c.name + ".json"]["problems"].empty()) << c.name;
    std::size_t entries = 0;
    for (const JournalBatch& b : c.batches) entries += b.entries.size();
    // One row for each entry and none for the header. The empty batch of May adds no row.
    EXPECT_EQ(report["journal-" + c.name + ".csv"]["rows"], entries) << c.name;
    EXPECT_EQ(report["journal-" + c.name + ".csv"]["problems"], Json::array()) << c.name;
    // Three files for each chain: the chain, its altered copy and the CSV file.
    seen += 3;
  }
  EXPECT_FALSE(report["tampered-luecke.json"]["problems"].empty());
  // The one more is the chain with the gap. The exact count also shows that the script skipped no
  // file.
  EXPECT_EQ(report.size(), seen + 1);
}

}  // namespace
}  // namespace korvane
