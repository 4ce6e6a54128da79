#include "core/src/model/doc_reader.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/json_bounded.h"
#include "core/src/base/sha256_stream.h"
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

// A finalised invoice with a long head text, a second line with a long
// description and preceding numbers: what the fixed content holds.
Json finalDoc() {
  Json doc = fullDoc();
  doc["status"] = "open";
  doc["number"] = "RE-25-1000";
  doc["finalizedAt"] = "2025-05-10T12:00:00.000";
  doc["headText"] = std::string(6000, 'k');
  Json line = doc["lines"][0];
  line["id"] = "l2";
  line["description"] = std::string(9000, 'd');
  doc["lines"].push_back(line);
  doc["precedingNumbers"] = Json::array({"AN-25-1", "AB-25-2"});
  return doc;
}

// The whole document's reading of a text: "=" and its fixed content, or "!"
// and the words it is refused with.
std::string wholeReading(std::string_view text) {
  try {
    return "=" + readDoc(parseJsonBounded(text)).fixedContent();
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
}

std::string digestReading(std::string_view text) {
  try {
    return "=" + fixedContentDigest(text);
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
}

// The digest of a version's fixed content judges two versions exactly as
// changeAllowed compares their whole trees: values as read, not bytes, and
// refused texts with the same words.
TEST(DocReader, TheFixedContentDigestJudgesAsTheWholeDocumentDoes) {
  const Json base = finalDoc();
  const std::string stored = base.dump();
  auto with = [&](auto change) {
    Json j = base;
    change(j);
    return j.dump();
  };
  auto reversed = [](const Json& map) {
    Json out = Json::object();
    for (auto it = map.end(); it != map.begin();) {
      --it;
      out[it.key()] = *it;
    }
    return out;
  };
  Sha256Stream standIn;
  standIn.add(std::string(9000, 'd'));
  const std::string digestAsText = "\x01sha256:" + standIn.hex();
  Json nested = Json::array(), deep = Json::array();
  for (int i = 0; i < 70; ++i) {
    if (i < 20) nested = Json::array({nested});
    deep = Json::array({deep});
  }
  std::string repeatedName = stored;
  repeatedName.insert(stored.find(R"("lines":[{)") + 10, R"("name":"Anders",)");

  const struct {
    const char* what;
    std::string before;
    std::string after;
    bool same;              // for texts both readings take
    std::string refused{};  // the words both readings refuse `after` with
  } cases[] = {
      {"unchanged", stored, stored, true},
      {"a payment booked", stored, with([](Json& j) {
         j["payments"].push_back({{"id", "p2"}, {"date", "2025-06-01"}, {"amount", "5.5"}});
         j["status"] = "partiallyPaid";
       }),
       true},
      {"every member a change may touch", stored, with([](Json& j) {
         j["reminders"] = Json::array();
         j["internalNote"] = "angerufen";
         j["sentAt"] = "2025-05-11T08:00:00";
         j["cancelledById"] = "st1";
         j["revenueAccount"] = "8300";
         j["costCenter"] = "K2";
       }),
       true},
      {"members in another order", stored, reversed(base).dump(), true},
      {"a line's members in another order", stored,
       with([&](Json& j) { j["lines"][1] = reversed(j["lines"][1]); }), true},
      {"a quantity as a number", stored, with([](Json& j) { j["lines"][0]["quantity"] = 2; }),
       true},
      {"a quantity with places", stored, with([](Json& j) { j["lines"][0]["quantity"] = "2.00"; }),
       true},
      {"a price with places", stored, with([](Json& j) { j["lines"][0]["price"] = 50.0; }), true},
      {"members no reader knows", stored, with([&](Json& j) {
         j["entwurfVon"] = nested;
         j["lines"][1]["farbe"] = {{"rot", Json::array({1, 2})}};
       }),
       true},
      {"a repeated key, the last as stored", stored, R"({"lines":[7],)" + stored.substr(1), true},
      {"a line's repeated key, the last as stored", stored, repeatedName, true},
      {"the default country written out", with([](Json& j) { j.erase("buyerCountry"); }),
       with([](Json& j) { j["buyerCountry"] = "DE"; }), true},
      {"no lines and an empty list", with([](Json& j) { j.erase("lines"); }),
       with([](Json& j) { j["lines"] = Json::array(); }), true},
      {"the end of a long text", stored,
       with([](Json& j) { j["lines"][1]["description"] = std::string(8999, 'd') + "e"; }), false},
      {"a long text's digest written as the text", stored,
       with([&](Json& j) { j["lines"][1]["description"] = digestAsText; }), false},
      {"the head text", stored, with([](Json& j) { j["headText"] = std::string(6001, 'k'); }),
       false},
      {"a price", stored, with([](Json& j) { j["lines"][0]["price"] = "49"; }), false},
      {"a line fewer", stored, with([](Json& j) { j["lines"].erase(1); }), false},
      {"two lines swapped", stored, with([](Json& j) { std::swap(j["lines"][0], j["lines"][1]); }),
       false},
      {"a discount", stored, with([](Json& j) { j["discounts"][0]["percent"] = "3"; }), false},
      {"preceding numbers run together", stored,
       with([](Json& j) { j["precedingNumbers"] = Json::array({"AN-25-1AB-25-2"}); }), false},
      {"the buyer", stored, with([](Json& j) { j["buyerName"] = "Andere GmbH"; }), false},
      {"a quantity that is no number", stored,
       with([](Json& j) { j["lines"][1]["quantity"] = "abc"; }), false,
       "Position 2: Menge „abc“ ist keine Zahl."},
      {"a quantity that is a list", stored,
       with([](Json& j) { j["lines"][0]["quantity"] = Json::array({1}); }), false,
       "Position 1: Menge ist keine Zahl."},
      {"a line that is no map", stored, with([](Json& j) { j["lines"][0] = 5; }), false,
       "Position 1 ist kein Objekt."},
      {"a line and a later member wrong", stored, with([](Json& j) {
         j["lines"][1]["kind"] = "bild";
         j["discountPercent"] = "x";
       }),
       false, "Position 2: Art „bild“ ist unbekannt."},
      {"an earlier member and a line wrong", stored, with([](Json& j) {
         j["lines"][1]["kind"] = "bild";
         j["date"] = "x";
       }),
       false, "Belegdatum „x“ ist kein Datum."},
      {"the lines a map", stored, with([](Json& j) {
         j["lines"] = {{"a", j["lines"]}};
       }),
       false, "Positionen ist keine Liste."},
      {"a text that is a list", stored, with([](Json& j) {
         j["headText"] = {1, 2};
       }),
       false, "Kopftext ist kein Text."},
      {"preceding numbers that are no texts", stored,
       with([](Json& j) { j["precedingNumbers"].push_back(Json::object()); }), false,
       "Vorangegangene Belegnummern ist keine Liste von Texten."},
      {"a payment without its date", stored, with([](Json& j) {
         j["payments"].push_back({{"amount", "1"}});
       }),
       false, "Zahlung 2: Datum fehlt."},
      {"a repeated key, the last wrong", stored,
       stored.substr(0, stored.size() - 1) + R"(,"lines":[3]})", false,
       "Position 1 ist kein Objekt."},
      {"no map", stored, R"([{"id":"re1"}])", false, "Der Beleg ist kein JSON-Objekt."},
      {"nested too deep", stored, with([&](Json& j) { j["entwurfVon"] = deep; }), false,
       "JSON tiefer als 64 Ebenen verschachtelt"},
      {"cut off", stored, stored.substr(0, stored.size() / 2), false,
       wholeReading(stored.substr(0, stored.size() / 2)).substr(1)},
  };
  for (const auto& c : cases) {
    const std::string whole = wholeReading(c.after), digest = digestReading(c.after);
    if (!c.refused.empty()) {
      EXPECT_EQ(whole, "!" + c.refused) << c.what;
      EXPECT_EQ(digest, whole) << c.what;
      continue;
    }
    ASSERT_EQ(whole.front(), '=') << c.what << whole;
    EXPECT_EQ(wholeReading(c.before) == whole, c.same) << c.what;
    EXPECT_EQ(digestReading(c.before) == digest, c.same) << c.what;
    EXPECT_EQ(SalesDoc::changeAllowed(Json::parse(c.before), Json::parse(c.after)), c.same)
        << c.what;
  }
}

}  // namespace
}  // namespace korvane
