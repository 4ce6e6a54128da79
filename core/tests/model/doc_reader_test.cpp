#include "core/src/model/doc_reader.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/draft_invoice.h"

namespace korvane {
namespace {

// A document with every member the record writes: a delivery address, a
// contact, a discount, a payment, a reminder and the optional keys.
Json fullDoc() {
  SalesDoc d = testing::draftInvoice();
  d.buyerContactName = "Frau Muster";
  d.buyerContactEmail = "muster@example.de";
  d.buyerContactPhone = "0221 1";
  d.deliveryStreet = "Baustelle 1";
  d.deliveryCity = "Bonn";
  d.discounts.push_back(DocDiscount{.percent = 2, .amount = Decimal(10)});
  d.discounts[0].agreedAmount = Decimal(20);
  d.payments.push_back(Payment{.date = LocalDateTime::now(), .amount = 20});
  d.payments[0].cashEntryId = "k1";
  d.reminders.push_back(ReminderEntry{.level = 1, .date = LocalDateTime::now()});
  d.sourceGross = Decimal(100);
  d.revenueAccount = "8400";
  d.language = "en";
  d.costCenter = "K1";
  return d.toJson();
}

std::string refusal(const Json& doc) {
  try {
    readDoc(doc);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

// Every member the record writes, at the top and in each list, is known to
// the reader: a value of the wrong kind there is refused by the record's own
// reader as well, and named in German, never by its JSON key or an English
// reader's words.
TEST(DocReader, EveryMemberOfTheRecordIsReadAndNamed) {
  const Json doc = fullDoc();
  ASSERT_EQ(refusal(doc), "");
  EXPECT_EQ(readDoc(doc), SalesDoc::fromJson(doc));
  std::vector<std::string> paths;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    paths.push_back("/" + it.key());
    if (it->is_array() && !it->empty() && (*it)[0].is_object())
      for (auto in = (*it)[0].begin(); in != (*it)[0].end(); ++in)
        paths.push_back("/" + it.key() + "/0/" + in.key());
  }
  for (const std::string& path : paths) {
    Json bad = doc;
    bad[Json::json_pointer(path)] = Json{{"x", 1}};
    EXPECT_ANY_THROW(SalesDoc::fromJson(bad)) << path;
    const std::string text = refusal(bad);
    EXPECT_FALSE(text.empty()) << path;
    EXPECT_NE(text, "Der Beleg ist unlesbar.") << path << ": unknown to the reader";
    const std::string key = path.substr(path.rfind('/') + 1);
    if (key != "optional") {
      EXPECT_EQ(text.find(key), std::string::npos) << path << ": " << text;
    }
    EXPECT_EQ(text.find(" is "), std::string::npos) << path << ": " << text;
  }
}

TEST(DocReader, RefusalsNameTheMemberAndQuoteTheValue) {
  const struct {
    const char* path;
    Json value;
    const char* text;
  } cases[] = {
      {"/lines/0/quantity", "NaN", "Position 1: Menge „NaN“ ist keine Zahl."},
      {"/lines/0/price", "Infinity", "Position 1: Einzelpreis „Infinity“ ist keine Zahl."},
      {"/lines/0/kind", "bild", "Position 1: Art „bild“ ist unbekannt."},
      {"/lines/1", 5, "Position 2 ist kein Objekt."},
      {"/finalizedAt", Json::object(), "Abschlusszeit ist kein Datum."},
      {"/date", std::string(60, '9'),
       "Belegdatum „9999999999999999999999999999999999999999…“ ist kein Datum."},
      {"/type", nullptr, "Belegart fehlt."},
      {"/reminders", Json::array({{{"date", "2025-01-01"}}}), "Mahnung 1: Mahnstufe fehlt."},
      {"/precedingNumbers", Json::array({1}),
       "Vorangegangene Belegnummern ist keine Liste von "
       "Texten."},
  };
  for (const auto& c : cases) {
    Json bad = fullDoc();
    bad[Json::json_pointer(c.path)] = c.value;
    EXPECT_EQ(refusal(bad), c.text) << c.path;
  }
  EXPECT_EQ(refusal(Json::array()), "Der Beleg ist kein JSON-Objekt.");
}

// The head alone: what an envelope keeps readable is enough, and its types
// are decided as for the whole document.
TEST(DocReader, TheHeadReadsFromTheReadableMembersAlone) {
  const Json envelope{{"_e2e", 2},
                      {"id", "re1"},
                      {"type", "invoice"},
                      {"number", "RE-25-1000"},
                      {"date", "2025-05-10"},
                      {"finalizedAt", "2025-05-10T12:00:00.000"},
                      {"cancelsId", nullptr},
                      {"sourceDocId", nullptr},
                      {"status", "open"},
                      {"cancelledById", nullptr},
                      {"c", "versiegelt"}};
  const DocHead head = readDocHead(envelope);
  EXPECT_EQ(head.id, "re1");
  EXPECT_EQ(head.type, DocType::invoice);
  EXPECT_EQ(head.status, DocStatus::open);
  EXPECT_EQ(head.number, "RE-25-1000");
  EXPECT_TRUE(head.finalised());
  Json draft = envelope;
  draft["finalizedAt"] = nullptr;
  EXPECT_FALSE(readDocHead(draft).finalised());
  draft["finalizedAt"] = Json::array();
  EXPECT_THROW(readDocHead(draft), FormatError);
}

}  // namespace
}  // namespace korvane
