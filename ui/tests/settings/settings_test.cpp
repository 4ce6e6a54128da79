// The settings page's working copy: the change step, the input rules of the
// cards, "Speichern" onto the settings as stored, the number range checks,
// the logo and the JSON backup.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QImage>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "core/src/model/numbering.h"
#include "core/tests/support/test_paths.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/settings/settings.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// Drives a SettingsModel bound to a repository and compares three places: the page's working copy
// (copy(), fields(), numberRanges()), the company held in memory by the store, and the record read
// back from storage. The setters change the copy alone; save() then carries the edits onto the
// settings as they are stored by that time, so a counter or lock date that moved meanwhile
// survives. Refusals are checked by the last notice, by dirty() and by an unchanged store. The
// store context has to be set before a setter is called, which SetUp does once the base fixture
// has built it.
class SettingsPage : public testing::DocScreens {
 protected:
  void SetUp() override {
    DocScreens::SetUp();
    page.setStoreContext(context.get());
  }
  // Parses the record afresh instead of returning the company in memory, so a value that was set
  // but not written shows up as a difference. The read result is dereferenced at once, so the
  // company record has to exist.
  CompanySettings stored() {
    return CompanySettings::fromJson(*store()._read("settings", "company"));
  }
  // A missing key yields an empty string as well, so a misspelt key would satisfy a comparison
  // with "".
  QString field(const char* key) const { return page.fields().value(key).toString(); }
  // Asks the model for its list again on each call, so format, preview and error belong to the
  // present state of the copy. An unknown key gives an empty map.
  QVariantMap range(const char* key) const {
    for (const QVariant& r : page.numberRanges())
      if (r.toMap()["key"] == key) return r.toMap();
    return {};
  }
  // Puts a test's own files into the directory that holds the repository.
  fs::path file(const std::string& name) const { return repo->path().parent_path() / name; }

  // gtest builds the fixture anew for each test, so edits do not carry over from one test to the
  // next.
  SettingsModel page;
};

// ---- the page, its saving and the faults of saving ----

TEST_F(SettingsPage, SpeichernFollowsTheChangeStepAndTheRight) {
  EXPECT_FALSE(page.canSave());  // a fresh page
  page.setText("phone", "0");
  EXPECT_TRUE(page.dirty());
  EXPECT_TRUE(page.canSave());
  EXPECT_EQ(store().company().phone, "0221 123456");  // nothing stored before "Speichern"
  ASSERT_TRUE(page.save());
  EXPECT_EQ(notices->last(), "Einstellungen gespeichert");
  EXPECT_FALSE(notices->lastIsError());
  EXPECT_FALSE(page.canSave());
  EXPECT_EQ(stored().phone, "0");
  // The save has to reach the company inside books() too, not just the stored record.
  EXPECT_EQ(store().books().company.phone, "0");

  // Without the right every field takes input, but nothing can be saved.
  repo->signInAs(Role::staff);
  // The page stays bound to the same context object, so it has to follow the reopened repository
  // and the new role without another setStoreContext.
  repo->reopen(*context);
  page.setText("name", "Anders GmbH");
  EXPECT_EQ(field("name"), "Anders GmbH");
  EXPECT_TRUE(page.dirty());
  EXPECT_FALSE(page.canSave());
  // save() refuses by itself and does not rely on the disabled button. The edit stays in the copy,
  // so the input is not lost.
  EXPECT_FALSE(page.save());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(page.dirty());
  EXPECT_EQ(field("name"), "Anders GmbH");
  EXPECT_EQ(stored().name, "Muster Bau GmbH");
}

TEST_F(SettingsPage, AnInvoiceFinalisedWhileThePageHoldsAnEditKeepsItsCounter) {
  page.setText("phone", "0221 999");
  // The edit sits in numberFormats, while the finalising below moves a key in nextNumbers; both
  // must survive the same save.
  page.setNumberFormat("offer", "AN-%YYYY-%NUMBER");  // another sequence the page changed
  SalesDoc first = finalised();
  // The page took its copy before this step. The first invoice draws 1000 and moves the counter to
  // 1001; a save that wrote the whole copy would put 1000 back and the next finalising would meet
  // a number already used.
  const std::int64_t after = store().company().nextNumbers.at("invoice");
  ASSERT_TRUE(page.save());
  EXPECT_EQ(stored().nextNumbers.at("invoice"), after);
  EXPECT_EQ(stored().numberFormats.at("offer"), "AN-%YYYY-%NUMBER");
  EXPECT_EQ(stored().phone, "0221 999");
  // The next finalising draws the next number instead of being refused.
  SalesDoc second = finalised();
  EXPECT_NE(second.number, first.number);
  EXPECT_EQ(store().company().nextNumbers.at("invoice"), after + 1);
}

TEST_F(SettingsPage, ALaterStoredLockDateStaysAndShowsAfterTheSave) {
  page.setText("city", "Bonn");
  CompanySettings locked = store().company();
  locked.lockedUntil = LocalDateTime(Date{2025, 12, 31});
  // Written past the page on purpose: its copy already holds an edit of the city, and the lock
  // date reaches the store behind it.
  store().company() = std::move(locked);
  store().saveCompany();  // another device's lock, say
  ASSERT_TRUE(page.save());
  EXPECT_EQ(stored().lockedUntil, LocalDateTime(Date{2025, 12, 31}));
  // After the save the copy holds the lock date too, so a further save starts from the settings as
  // they now are.
  EXPECT_EQ(page.copy().lockedUntil, LocalDateTime(Date{2025, 12, 31}));
  EXPECT_EQ(stored().city, "Bonn");
}

// A three-way merge: only what differs between `before` and `after` is carried over to `target`.
// The name is equal in both, so the target's "B" stays. In nextNumbers the offer went from 3 to 9
// and becomes 9, while the target's own invoice counter 7 stays, because both sides hold 5.
TEST_F(SettingsPage, RebasingTakesMapsKeyByKeyAndEverythingElseWhole) {
  const Json before = Json::parse(
      R"({"name":"A","nextNumbers":{"invoice":5,"offer":3},"reminderTexts":{"1":"x","2":"y"},"bankAccounts":[{"iban":"1"}],"website":null})");
  const Json after = Json::parse(
      R"({"name":"A","nextNumbers":{"invoice":5,"offer":9},"reminderTexts":{"1":"x"},"bankAccounts":[{"iban":"2"}],"website":"w"})");
  Json target = Json::parse(
      R"({"name":"B","nextNumbers":{"invoice":7,"offer":3},"reminderTexts":{"1":"x","2":"y","3":"z"},"bankAccounts":[{"iban":"1"},{"iban":"3"}],"website":null})");
  rebaseSettings(target, before, after);
  // A key the edit dropped is dropped here as well: reminder text "2" goes, while "3", unknown to
  // the page, stays. Arrays are not merged by element: bankAccounts is replaced whole, so the
  // account "3" added in the target is gone.
  EXPECT_EQ(
      target,
      Json::parse(
          R"({"name":"B","nextNumbers":{"invoice":7,"offer":9},"reminderTexts":{"1":"x","3":"z"},"bankAccounts":[{"iban":"2"}],"website":"w"})"));
}

TEST_F(SettingsPage, FirmAndBankInputsAreStoredByTheirRules) {
  struct Case {
    const char* key;
    const char* typed;
    // Each row reads its field as Json, so that plain strings and optional ones can be compared in
    // the same way.
    std::function<Json(const CompanySettings&)> stored;
    Json expected;
  };
  // An empty optional becomes a null Json, which tells "not set" apart from an empty string.
  const auto optional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
  // The rows run in order on one page, so the second one clears the VAT id the first has set.
  // Empty input unsets the optional fields; the name keeps its outer blanks, whereas the payroll
  // address loses them.
  for (const Case& c : {
           Case{"vatId", "de 123 456 789", [&](auto& s) { return optional(s.vatId); },
                "DE123456789"},
           Case{"vatId", "", [&](auto& s) { return optional(s.vatId); }, nullptr},
           Case{"website", "", [&](auto& s) { return optional(s.website); }, nullptr},
           Case{"name", " Bau GmbH ", [](auto& s) { return Json(s.name); }, " Bau GmbH "},
           Case{"payrollEmail", " lohn@example.de ", [](auto& s) { return Json(s.payrollEmail); },
                "lohn@example.de"},
       }) {
    page.setText(c.key, c.typed);
    EXPECT_EQ(c.stored(page.copy()), c.expected) << c.key << " " << c.typed;
  }

  page.removeBankAccount(0);
  // Set before the account is added, because the new account takes its holder from the working
  // copy: "Muster GmbH" here, although "Muster Bau GmbH" is still the stored name.
  page.setText("name", "Muster GmbH");
  page.addBankAccount();
  ASSERT_EQ(page.copy().bankAccounts.size(), 1u);
  EXPECT_EQ(page.copy().bankAccounts[0].iban, "");
  EXPECT_EQ(page.copy().bankAccounts[0].accountName, "Muster GmbH");
  // IBAN and BIC lose their blanks and turn to capitals as they are set, so the copy holds the
  // form without grouping.
  page.setBankField(0, "iban", " de12 3456 7890 1234 5678 90 ");
  page.setBankField(0, "bic", "abcddeffxxx");
  // An emptied bank name stays an empty string, unlike an emptied BIC, which is unset further
  // down.
  page.setBankField(0, "bankName", "");
  const BankAccount& a = page.copy().bankAccounts[0];
  EXPECT_EQ(a.iban, "DE12345678901234567890");
  EXPECT_EQ(a.bic, "ABCDDEFFXXX");
  EXPECT_EQ(a.bankName, "");
  // Wrong check digits are shown, not refused.
  EXPECT_EQ(page.bankAccounts()[0].toMap()["ibanError"], "IBAN ungültig");
  // The error belongs to the present value, so a valid IBAN clears it without a save.
  page.setBankField(0, "iban", "DE02 1203 0000 0000 2020 51");
  EXPECT_EQ(page.bankAccounts()[0].toMap()["ibanError"], "");
  page.setBankField(0, "bic", "");
  EXPECT_FALSE(page.copy().bankAccounts[0].bic);

  // The first account is printed on documents; deleting it moves the chip.
  page.addBankAccount();
  page.setBankField(1, "iban", "DE89370400440532013000");
  EXPECT_TRUE(page.bankAccounts()[0].toMap()["onDocuments"].toBool());
  EXPECT_FALSE(page.bankAccounts()[1].toMap()["onDocuments"].toBool());
  // The account at index 1 moves to index 0, so a caller has to use the new index from here on.
  // Being printed on documents follows from the place in the list.
  page.removeBankAccount(0);
  ASSERT_EQ(page.bankAccounts().size(), 1);
  EXPECT_TRUE(page.bankAccounts()[0].toMap()["onDocuments"].toBool());
  EXPECT_EQ(page.copy().bankAccounts[0].iban, "DE89370400440532013000");
}

TEST_F(SettingsPage, TheLogoIsCheckedByItsFirstBytesAndItsSizeBeforeItIsRead) {
  EXPECT_EQ(field("logoButton"), "Logo hochladen");
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const fs::path png = file("logo.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
  // The name contains ".png" but the content is plain text, so the refusal rests on the bytes.
  const fs::path text = file("logo.png.txt");
  std::ofstream(text) << "kein Bild";
  const fs::path fake = file("gross.png");  // a PNG's first bytes, a size beyond 5 MB
  // The temporary stream is closed at the end of this statement, so the eight bytes are in the
  // file before it is resized. Binary mode keeps the line ends in the signature as they are.
  std::ofstream(fake, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  // One byte past the limit. The notice expected below is the one for type and size, not the one
  // for damaged pictures, which shows that the size is looked at before the picture is decoded.
  fs::resize_file(fake, kLogoMaxBytes + 1);
  for (const fs::path& refused : {text, fake}) {
    EXPECT_FALSE(page.chooseLogo(QUrl::fromLocalFile(QString::fromStdString(refused.string()))));
    EXPECT_EQ(notices->last(), "Logo: nur PNG oder JPG bis 5 MB.");
    EXPECT_TRUE(notices->lastIsError());
    EXPECT_FALSE(page.hasLogo());
    EXPECT_FALSE(page.dirty());
  }
  // An empty URL counts as no choice: the call returns false and the copy stays as it was.
  EXPECT_FALSE(page.chooseLogo(QUrl()));  // the dialog cancelled
  EXPECT_FALSE(page.dirty());

  ASSERT_TRUE(page.chooseLogo(QUrl::fromLocalFile(QString::fromStdString(png.string()))));
  EXPECT_TRUE(page.hasLogo());
  EXPECT_EQ(field("logoButton"), "Logo ersetzen");
  EXPECT_TRUE(page.logoBytes().startsWith("\x89PNG"));
  QImage back;
  // The copy holds the file as Base64. Decoding it gives 400 × 200 again, so the picture was not
  // scaled down on its way in.
  ASSERT_TRUE(back.loadFromData(
      QByteArray::fromBase64(QByteArray::fromStdString(*page.copy().logoBase64))));
  EXPECT_EQ(back.size(), QSize(400, 200));
  page.removeLogo();
  EXPECT_FALSE(page.hasLogo());
  EXPECT_EQ(field("logoButton"), "Logo hochladen");
}

// Damaged pictures that Qt shows but the PDF renderer cannot draw (kept as
// seeds of the image fuzz target): refused when chosen, and one stored before
// is named on the card and once in the error log.
TEST_F(SettingsPage, ALogoTheDocumentsCannotPrintIsRefused) {
  const fs::path images = fs::path(KORVANE_SOURCE_DIR) / "fuzz" / "images";
  // The order matters further down, where the last entry is taken by its index.
  const std::string damaged[] = {"damaged-no-iend-crc.png", "damaged-text-before-ihdr.png",
                                 "damaged-no-eoi.jpg", "damaged-corrupt-scan.jpg"};
  for (const std::string& name : damaged) {
    EXPECT_FALSE(page.chooseLogo(QUrl::fromLocalFile(QString::fromStdString((images / name).string()))))
        << name;
    // These files pass the test of type and size, so this notice differs from the one for a wrong
    // file.
    EXPECT_EQ(notices->last(), "Das Bild ist beschädigt und kann nicht gedruckt werden.") << name;
    EXPECT_TRUE(notices->lastIsError());
    EXPECT_FALSE(page.hasLogo());
    EXPECT_FALSE(page.dirty());
  }
  // The counter-check: an intact picture from the same folder is accepted.
  ASSERT_TRUE(page.chooseLogo(QUrl::fromLocalFile(QString::fromStdString((images / "rgb-5x3.jpg").string()))));
  EXPECT_EQ(page.logoError(), "");
  page.removeLogo();

  const std::string log = file("fehler.log").string();
  // Entries of an earlier run would spoil the count below, so the file is removed before the log
  // is pointed at it.
  fs::remove(log);
  ErrorLog::usePath(log);
  const std::string bytes = testing::fileBytes(images / damaged[3]);
  // Written straight into the company, because chooseLogo would refuse it. This gives the state of
  // a logo stored before the check existed.
  store().company().logoBase64 =
      QByteArray::fromStdString(bytes).toBase64().toStdString();
  store().saveCompany();
  // A second model, and then the first one bound again, meet the same damaged logo, yet the log
  // may name it just once.
  SettingsModel again;
  again.setStoreContext(context.get());
  EXPECT_EQ(again.logoError(), "Logo: Das Bild ist beschädigt und kann nicht gedruckt werden.");
  // Unbinding first makes the next call a new binding, so the stored logo is looked at again.
  page.setStoreContext(nullptr);
  page.setStoreContext(context.get());
  EXPECT_EQ(page.logoError(), again.logoError());
  // Has to come before the file is read, so that entries still waiting are written out.
  ErrorLog::_flush();
  const std::string logged = testing::fileBytes(log);
  const std::string entry = "Das gespeicherte Logo wird auf Belegen weggelassen";
  const auto first = logged.find(entry);
  EXPECT_NE(first, std::string::npos) << logged;
  // The search goes on one character behind the first hit, so a second entry would be found. If
  // there was no first hit, npos + 1 wraps to 0 and the search just starts again at the front.
  EXPECT_EQ(logged.find(entry, first + 1), std::string::npos) << logged;  // once
  // Takes the log off this test's file, so that later tests do not write there.
  ErrorLog::usePath(std::nullopt);
  page.removeLogo();
  // Removing the logo from the copy clears the error at once, although the damaged one is still
  // stored.
  EXPECT_EQ(page.logoError(), "");
}

TEST_F(SettingsPage, TheJsonBackupNamesTheDayAndNeedsTheRight) {
  // Month and day are padded to two digits, so the names sort by date.
  EXPECT_EQ(backupFileName(Date{2026, 3, 7}), "Datensicherung_2026-03-07.json");
  EXPECT_TRUE(page.canWrite());
  const QVariantMap backup = page.backup().toMap();
  EXPECT_EQ(backup["name"].toString().toStdString(), backupFileName(Date::today()));
  EXPECT_EQ(Json::parse(backup["bytes"].toByteArray().toStdString())["company"]["name"],
            "Muster Bau GmbH");

  repo->signInAs(Role::staff);
  repo->reopen(*context);
  EXPECT_FALSE(page.canWrite());
  // Without the right the result is an invalid QVariant, not an empty map, so a caller can test
  // for it before it offers a file.
  EXPECT_FALSE(page.backup().isValid());
  EXPECT_EQ(notices->last(), "Keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter).");
}

// ---- the cards of documents, number ranges and the tax consultant ----

class SettingsCards : public SettingsPage {};

TEST_F(SettingsCards, WholeNumbersAmountsAndDatesTakeOnlyWhatTheyCanRead) {
  page.setInteger("defaultPaymentDays", "12a");  // unreadable: nothing happens
  EXPECT_FALSE(page.dirty());
  page.setInteger("defaultPaymentDays", " 12 ");
  EXPECT_EQ(page.copy().defaultPaymentDays, 12);
  page.setInteger("defaultPaymentDays", "12a");
  EXPECT_EQ(page.copy().defaultPaymentDays, 12);
  page.setInteger("offerValidityDays", "-3");  // taken as typed
  EXPECT_EQ(page.copy().offerValidityDays, -3);
  // The month is held within 1 to 12: "0" becomes 1, "15" becomes 12, and 7 passes unchanged.
  for (auto [typed, month] : {std::pair{"0", 1}, {"15", 12}, {"7", 7}}) {
    page.setInteger("fiscalYearStartMonth", typed);
    EXPECT_EQ(page.copy().fiscalYearStartMonth, month) << typed;
  }
  // An emptied amount is stored as "0", so the fee remains a readable number.
  page.setAmount("reminderFee3", "");
  EXPECT_EQ(page.copy().reminderFee3, "0");
  page.setAmount("reminderFee3", "7.50");  // DecimalField's report of "7,50"
  // The trailing zero is dropped, and the field shows the same normal form as the copy.
  EXPECT_EQ(page.copy().reminderFee3, "7.5");
  EXPECT_EQ(field("reminderFee3"), "7.5");
  page.setDate("datevUploadFrom", QDate(2026, 1, 1));
  EXPECT_EQ(page.copy().datevUploadFrom, LocalDateTime(Date{2026, 1, 1}));
  page.clearDate("datevUploadFrom");
  EXPECT_FALSE(page.copy().datevUploadFrom);
}

TEST_F(SettingsCards, SyntaxAndReminderTexts) {
  CompanySettings odd = store().company();
  odd.xrechnungSyntax = "zugferd";
  // The page has no edit yet, so it takes up the newly stored settings without being bound again.
  store().company() = std::move(odd);
  store().saveCompany();
  EXPECT_EQ(page.fields()["xrechnungIndex"].toInt(), 0);  // shown as CII
  EXPECT_EQ(page.copy().xrechnungSyntax, "zugferd");      // and kept until chosen
  page.setChoice("xrechnungSyntax", "ubl");
  EXPECT_EQ(page.copy().xrechnungSyntax, "ubl");

  // The hint carries the default wording; the user's own text is held apart from it in
  // reminderTexts.
  EXPECT_TRUE(field("reminderHint2").startsWith("Sehr geehrte Damen und Herren,\ntrotz unserer"));
  page.setReminderText(2, "Bitte zahlen Sie.");
  EXPECT_EQ(page.copy().reminderTexts.at("2"), "Bitte zahlen Sie.");
  // Blanks alone erase the key instead of being stored as a text.
  page.setReminderText(2, "   ");
  EXPECT_EQ(page.copy().reminderTexts.find("2"), page.copy().reminderTexts.end());
  EXPECT_EQ(field("reminderText2"), "");
}

TEST_F(SettingsCards, NumberRangesShowDefaultsAndTheirPreview) {
  CompanySettings bare = store().company();
  // With the key gone, the range has to fall back to its default format, which the checks below
  // read.
  bare.numberFormats.erase("reminder");
  store().company() = std::move(bare);
  store().saveCompany();
  const Date today = Date::today();
  // Two digits with a leading zero: 2026 gives "26", 2105 gives "05".
  const std::string yy = fmt::format("{:02}", today.year % 100);
  EXPECT_EQ(range("reminder")["format"], "MA-%YY-%NUMBER");
  EXPECT_EQ(range("reminder")["next"], "1000");
  EXPECT_EQ(range("reminder")["preview"].toString().toStdString(), "Vorschau: MA-" + yy + "-1000");
  page.setNextNumber("reminder", "5");
  EXPECT_EQ(page.copy().nextNumbers.at("reminder"), 5);
  EXPECT_EQ(range("invoice")["preview"].toString().toStdString(), "Vorschau: RE-" + yy + "-1000");
  // %NUMBER5 pads to five digits, so 7 becomes 00007. In March 2026 the preview would read
  // RE-2026/03-00007.
  page.setNumberFormat("invoice", "RE-%YYYY/%MM-%NUMBER5");
  page.setNextNumber("invoice", "7");
  EXPECT_EQ(range("invoice")["preview"].toString().toStdString(),
            fmt::format("Vorschau: RE-{}/{:02}-00007", today.year, today.month));
  EXPECT_EQ(range("invoice")["label"], "Rechnung, Abschlags- und Schlussrechnung");
}

TEST_F(SettingsCards, SpeichernRefusesARangeWithoutNumberOrBehindAnIssuedOne) {
  // Four invoices issued: 1000 to 1003.
  for (int i = 0; i < 4; ++i) finalised();
  // The fourth document holds the highest number, 1003. It is taken from the store because its
  // text depends on the current year.
  const std::string issued = *store().docs[3].number;
  const auto before = stored();
  struct Case {
    const char* format;
    const char* next;
    std::string error;
  };
  // Both 1002 and 1003 are taken, and both rows get the same message: it names the highest issued
  // number, not the one that collides, and offers the one after it.
  for (const Case& c : {
           Case{"RE-%YY", "1004", "Format braucht %NUMBER"},
           Case{"", "1004", "Format braucht %NUMBER"},
           Case{"RE-%YY-%NUMBER", "1002",
                issued + " ist schon vergeben, nächste freie Nummer: 1004"},
           Case{"RE-%YY-%NUMBER", "1003",
                issued + " ist schon vergeben, nächste freie Nummer: 1004"},
       }) {
    page.setNumberFormat("invoice", c.format);
    page.setNextNumber("invoice", c.next);
    EXPECT_EQ(range("invoice")["error"].toString().toStdString(), c.error) << c.format;
    EXPECT_FALSE(page.save());
    // The notice puts the range's label before the same text the card shows, so the user can tell
    // which range is meant.
    EXPECT_EQ(notices->last(), "Rechnung, Abschlags- und Schlussrechnung: " + c.error);
    EXPECT_TRUE(notices->lastIsError());
    EXPECT_TRUE(page.dirty());  // input kept
    EXPECT_EQ(range("invoice")["format"].toString().toStdString(), c.format);
    // A refused save leaves the whole record as it was, not just the number range.
    EXPECT_EQ(stored(), before);
  }
  // Another format cannot meet the issued numbers; the next free one is fine.
  page.setNumberFormat("invoice", "R-%YYYY-%NUMBER");
  // The next number is still 1003 from the last case, so the format alone lifts the error:
  // R-2026-1003 differs from RE-26-1003.
  EXPECT_EQ(range("invoice")["error"], "");
  page.setNumberFormat("invoice", "RE-%YY-%NUMBER");
  // The lowest number that is accepted, one above the highest issued.
  page.setNextNumber("invoice", "1004");
  EXPECT_EQ(range("invoice")["error"], "");
  EXPECT_TRUE(page.save());
}

TEST_F(SettingsCards, TheIssuedNumbersAreReadAnewAfterEachChangeNotice) {
  // Lower than the stored counter, yet no error, since no invoice has been issued so far.
  page.setNextNumber("invoice", "900");
  EXPECT_EQ(range("invoice")["error"], "");
  // Meanwhile three invoices are finalised from the stored counter: 1000 to 1002.
  for (int i = 0; i < 3; ++i) finalised();
  // The change notices of the finalised invoices must not overwrite the edit in the copy, but they
  // do renew the check against the issued numbers.
  EXPECT_EQ(range("invoice")["next"], "900");
  EXPECT_EQ(range("invoice")["error"].toString().toStdString(),
            *store().docs[2].number + " ist schon vergeben, nächste freie Nummer: 1003");
  EXPECT_FALSE(page.save());
}

TEST_F(SettingsCards, ConsultantFieldsAndTheDatevAddressCheck) {
  page.setText("datevConsultant", "1234567");
  page.setText("datevClient", "54321");
  EXPECT_EQ(page.copy().datevConsultant, "1234567");
  EXPECT_EQ(page.copy().datevClient, "54321");
  page.setText("datevUploadOutgoing", " rechnungen@example.de ");
  EXPECT_EQ(page.copy().datevUploadOutgoing, "rechnungen@example.de");
  // The address is taken into the copy without its outer blanks; the check just fills a separate
  // error field.
  EXPECT_FALSE(field("datevUploadOutgoingError").isEmpty());
  EXPECT_EQ(field("datevUploadHint"), "…@uploadmail.datev.de");
  page.setText("datevUploadOutgoing", "mandant@uploadmail.datev.de");
  EXPECT_EQ(field("datevUploadOutgoingError"), "");
  page.setText("datevUploadIncoming", "x@example.de");
  EXPECT_TRUE(page.save());  // an invalid address does not block
  // An empty address means no upload address is given, so it is no error.
  page.setText("datevUploadIncoming", "");
  EXPECT_EQ(field("datevUploadIncomingError"), "");
}

TEST(SettingsCardsStates, SixteenStatesByNameOrCode) {
  ASSERT_EQ(federalStates().size(), 16u);
  EXPECT_EQ(federalStates().front(), "Baden-Württemberg");
  // The index counts from 0 in the order of federalStates(), and name and code lead to the same
  // one.
  EXPECT_EQ(federalStateIndex("Nordrhein-Westfalen"), 9);
  EXPECT_EQ(federalStateIndex("NW"), 9);
  // -1 stands for an unknown state, so that it cannot be mistaken for index 0, Baden-Württemberg.
  EXPECT_EQ(federalStateIndex("Atlantis"), -1);
}

}  // namespace
}  // namespace korvane::ui
