/*
 * Checks how sales documents and their nested records are read from JSON, written back and turned
 * into derived values. A densely filled fixture feeds the tests for the round trip, for deriving a
 * new document and for changes to a final one, while the smaller tests start from nearly empty
 * records. Comparisons mostly use operator== on whole structs, which includes the generated ids,
 * so a test that expects a new id copies the old one over before comparing the rest. Key names,
 * key order and text forms are asserted literally, so a new field in the model means changing the
 * fixture, the key list and the key count together.
 */
#include "core/src/model/sales_doc.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A bare date such as "2025-03-20" is passed here as well as a full timestamp.
LocalDateTime docAt(const char* iso) { return LocalDateTime::parse(iso); }

// Keys come out in iteration order, so the comparisons below check the order of writing and not
// just the set of names. "id", "type", "status", "number" is not alphabetical, so a Json type that
// sorts its keys would fail them.
std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// The id is left to its generated default. The position number tests look lines up by id, so they
// depend on two calls never giving the same one.
DocLine item(std::string oz, LineKind kind = LineKind::item) {
  return DocLine{.kind = kind, .oz = std::move(oz)};
}

// No id is set here, so two calls give documents that differ. A test that needs the same document
// twice copies the value instead of calling this again. Dates are fixed, which keeps the fixture
// independent of the clock.
SalesDoc fullDoc() {
  SalesDoc d;
  d.type = DocType::finalInvoice;
  d.status = DocStatus::partiallyPaid;
  d.number = "RE-25-1042";
  d.date = docAt("2025-03-01T09:30:00.000");
  d.deliveryDate = docAt("2025-02-27T00:00:00.000");
  d.periodStart = docAt("2025-02-01T00:00:00.000");
  d.periodEnd = docAt("2025-02-28T00:00:00.000");
  d.dueDate = docAt("2025-03-15T00:00:00.000");
  d.validUntil = docAt("2025-04-01T00:00:00.000");
  d.contactId = "c1";
  d.buyerName = "Müller \"Bau\" GmbH";
  d.buyerStreet = "Hauptstr. 1";
  d.buyerExtra = "Hinterhaus";
  d.buyerPostcode = "10115";
  d.buyerCity = "Berlin";
  // "AT" differs from the default "DE", so the round trip would show a country that was not read.
  // The delivery country below equals its default, so there only the key list tells whether it is
  // written.
  d.buyerCountry = "AT";
  d.buyerVatId = "ATU123";
  d.buyerEmail = "re@mueller.example";
  d.buyerReference = "04011000-1234512345-06";
  d.buyerContactName = "Frau Müller";
  d.buyerContactEmail = "m@mueller.example";
  d.buyerContactPhone = "030 1";
  d.deliveryName = "Baustelle";
  d.deliveryStreet = "Weg 2";
  d.deliveryExtra = "Tor 3";
  d.deliveryPostcode = "10117";
  d.deliveryCity = "Berlin";
  d.deliveryCountry = "DE";
  d.subject = "Schlussrechnung";
  d.headText = "Kopf";
  d.footText = "Fuß";
  // The first line sets even the rarely used fields. The second gives only a kind and a name, so
  // the round trip also covers a line that is mostly defaults.
  d.lines = {DocLine{.oz = "01.0010",
                     .articleId = "a1",
                     .name = "Mauerwerk",
                     .description = "KS 17,5",
                     .quantity = "12.5"_d,
                     .unitCode = "MTK",
                     .price = "48.9"_d,
                     .taxKey = TaxKey::reverseCharge13b,
                     .discountPercent = 3,
                     .optional = true},
             DocLine{.kind = LineKind::text, .name = "Hinweis"}};
  d.discountPercent = "2.5"_d;
  // The percentage is 0 because this discount is an amount: 500 out of an agreed 1500, limited to
  // title "03". Both amounts must be set for their keys to appear in the output.
  d.discounts = {DocDiscount{
      .percent = 0, .scopeOz = "03", .title = "Rohbau", .amount = 500, .agreedAmount = 1500}};
  d.skontoPercent = 2;
  d.skontoDays = 10;
  // Bank transaction and cash entry are both filled so that both keys are written; cashEntryId is
  // left out when unset.
  d.payments = {Payment{.date = docAt("2025-03-10T00:00:00.000"),
                        .amount = "100.5"_d,
                        .method = "Bar",
                        .note = "Anzahlung",
                        .bankTxId = "tx1",
                        .cashEntryId = "cb1"}};
  d.reminders = {ReminderEntry{.level = 2,
                               .date = docAt("2025-04-01T00:00:00.000"),
                               .fee = 5,
                               .dueDate = docAt("2025-04-15T00:00:00.000")}};
  d.sourceDocId = "s1";
  d.projectId = "p1";
  d.cancelledById = "x1";
  d.cancelsId = "x2";
  // Six fractional digits, where the other times have three, show that microseconds survive
  // writing and reading.
  d.finalizedAt = docAt("2025-03-01T10:00:00.123456");
  d.sentAt = docAt("2025-03-01T11:00:00.000");
  d.prepaidGross = 1190;
  d.sourceGross = "2380.01"_d;
  d.precedingNumbers = {"RE-25-1000", "RE-25-1001"};
  d.retentionPercent = 5;
  d.internalNote = "intern";
  d.createdAt = docAt("2025-02-28T08:00:00.000");
  d.revenueAccount = "8400";
  d.language = "en";
  d.costCenter = "K1";
  return d;
}

// Equality alone would miss a renamed or moved key as long as reading and writing agreed with each
// other. The literal key lists fix the stored form itself.
TEST(SalesDoc, FullRecordRoundTripsWithKeysInOrder) {
  SalesDoc d = fullDoc();
  Json j = d.toJson();
  EXPECT_EQ(SalesDoc::fromJson(j), d);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"id",
                                               "type",
                                               "status",
                                               "number",
                                               "date",
                                               "deliveryDate",
                                               "periodStart",
                                               "periodEnd",
                                               "dueDate",
                                               "validUntil",
                                               "contactId",
                                               "buyerName",
                                               "buyerStreet",
                                               "buyerExtra",
                                               "buyerPostcode",
                                               "buyerCity",
                                               "buyerCountry",
                                               "buyerVatId",
                                               "buyerEmail",
                                               "buyerReference",
                                               "buyerContactName",
                                               "buyerContactEmail",
                                               "buyerContactPhone",
                                               "deliveryName",
                                               "deliveryStreet",
                                               "deliveryExtra",
                                               "deliveryPostcode",
                                               "deliveryCity",
                                               "deliveryCountry",
                                               "subject",
                                               "headText",
                                               "footText",
                                               "lines",
                                               "discountPercent",
                                               "discounts",
                                               "skontoPercent",
                                               "skontoDays",
                                               "payments",
                                               "reminders",
                                               "sourceDocId",
                                               "projectId",
                                               "cancelledById",
                                               "cancelsId",
                                               "finalizedAt",
                                               "sentAt",
                                               "prepaidGross",
                                               "sourceGross",
                                               "precedingNumbers",
                                               "retentionPercent",
                                               "internalNote",
                                               "createdAt",
                                               "revenueAccount",
                                               "language",
                                               "costCenter"}));
  EXPECT_EQ(
      keys(j["lines"][0]),
      (std::vector<std::string>{"id", "kind", "oz", "articleId", "name", "description", "quantity",
                                "unitCode", "price", "taxKey", "discountPercent", "optional"}));
  EXPECT_EQ(keys(j["discounts"][0]),
            (std::vector<std::string>{"percent", "scopeOz", "title", "amount", "agreedAmount"}));
  EXPECT_EQ(keys(j["payments"][0]), (std::vector<std::string>{"id", "date", "amount", "method",
                                                              "note", "bankTxId", "cashEntryId"}));
  EXPECT_EQ(keys(j["reminders"][0]), (std::vector<std::string>{"level", "date", "fee", "dueDate"}));
  // Enums are written by name and decimals as text ("12.5", "1190"), while a day count stays a
  // JSON number. Text keeps a decimal exact, which a floating point number could not promise.
  EXPECT_EQ(j["type"], "finalInvoice");
  EXPECT_EQ(j["lines"][0]["quantity"], "12.5");
  EXPECT_EQ(j["lines"][0]["taxKey"], "reverseCharge13b");
  EXPECT_EQ(j["finalizedAt"], "2025-03-01T10:00:00.123456");
  EXPECT_EQ(j["skontoDays"], 10);
  EXPECT_EQ(j["prepaidGross"], "1190");
}

TEST(SalesDoc, DefaultRecordWritesOnlyTheAlwaysPresentKeys) {
  // Taken before the document is built, so the default dates can be checked with >= without
  // knowing the exact time.
  LocalDateTime before = LocalDateTime::now();
  SalesDoc d{.type = DocType::offer};
  EXPECT_EQ(d.status, DocStatus::draft);
  EXPECT_EQ(d.language, "de");
  EXPECT_EQ(d.buyerCountry, "DE");
  EXPECT_EQ(d.deliveryCountry, "DE");
  EXPECT_GE(d.date, before);
  EXPECT_GE(d.createdAt, before);
  EXPECT_EQ(d.id.size(), 19u);
  Json j = d.toJson();
  // These keys are left out while they hold their defaults. Reading must therefore supply the same
  // defaults, such as "de" for the language, or the round trip at the end of this block would
  // fail.
  for (const char* absent :
       {"buyerContactName", "buyerContactEmail", "buyerContactPhone", "revenueAccount", "language",
        "costCenter", "sourceGross", "deliveryName", "deliveryStreet", "deliveryExtra",
        "deliveryPostcode", "deliveryCity", "deliveryCountry"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  // 54 is the length of the full key list above and 13 the number of absent keys, which leaves 41.
  // The size is taken before the lookups below because operator[] on a mutable Json can add a key
  // that is missing.
  EXPECT_EQ(j.size(), 54u - 13u);
  // Unset Skonto values are null, whereas an unset document discount is the decimal "0".
  EXPECT_TRUE(j["skontoPercent"].is_null());
  EXPECT_TRUE(j["skontoDays"].is_null());
  EXPECT_EQ(j["discountPercent"], "0");
  EXPECT_EQ(SalesDoc::fromJson(j), d);

  // The least map that reads: id and type.
  SalesDoc m = SalesDoc::fromJson(Json{{"id", "x"}, {"type", "invoice"}});
  EXPECT_EQ(m.status, DocStatus::draft);
  EXPECT_EQ(m.language, "de");
  EXPECT_GE(m.date, before);
  EXPECT_TRUE(m.lines.empty());
  EXPECT_TRUE(m.precedingNumbers.empty());
}

// Delivery keys are written as a group: filling the city alone brings out the name and street as
// empty texts and the country as "DE". The default country cannot trigger the group by itself,
// since a default document writes none of these keys.
TEST(SalesDoc, DeliveryKeysAreWrittenTogether) {
  SalesDoc d{.type = DocType::invoice};
  d.deliveryCity = "Köln";
  Json j = d.toJson();
  EXPECT_EQ(j["deliveryName"], "");
  EXPECT_EQ(j["deliveryStreet"], "");
  EXPECT_EQ(j["deliveryCity"], "Köln");
  EXPECT_EQ(j["deliveryCountry"], "DE");
  EXPECT_TRUE(d.hasDeliveryAddress());
  // The city was the only address field filled, so clearing it takes the address away again.
  d.deliveryCity.clear();
  EXPECT_FALSE(d.hasDeliveryAddress());
  d.deliveryName = "Baustelle";  // a name alone is no delivery address
  EXPECT_FALSE(d.toJson().contains("deliveryName"));
}

// Three kinds of failure are kept apart: TypeError for a required value that is absent or has the
// wrong JSON type, ArgumentError for an unknown enum name, and FormatError for text that does not
// parse as a number or date.
TEST(SalesDoc, BadMapsAreRefused) {
  // The smallest map that still reads. Cases change one thing in it, so a throw can only come from
  // that change.
  Json ok{{"id", "x"}, {"type", "invoice"}};
  struct Case {
    const char* what;
    Json patch;
  };
  const std::vector<Case> typeErrors = {
      {"missing id", Json{{"id", nullptr}}},
      {"numeric id", Json{{"id", 7}}},
      {"missing type", Json{{"type", nullptr}}},
      {"numeric buyer", Json{{"buyerName", 3}}},
      {"fractional skonto days", Json{{"skontoDays", 1.5}}},
      {"line not a map", Json{{"lines", Json::array({1})}}},
      {"preceding number not text", Json{{"precedingNumbers", Json::array({1})}}},
      {"payment without date", Json{{"payments", Json::array({Json{{"amount", "1"}}})}}},
      {"reminder without level", Json{{"reminders", Json::array({Json{{"date", "2025-01-01"}}})}}},
      {"reminder with text level",
       Json{{"reminders", Json::array({Json{{"level", "1"}, {"date", "2025-01-01"}}})}}},
  };
  for (const auto& c : typeErrors) {
    // A fresh copy for each case keeps one patch from causing the failure of the next.
    Json j = ok;
    j.update(c.patch);
    EXPECT_THROW(SalesDoc::fromJson(j), TypeError) << c.what;
  }
  Json j = ok;
  // Enum names are case-sensitive: "invoice" reads, "Invoice" does not.
  j["type"] = "Invoice";
  EXPECT_THROW(SalesDoc::fromJson(j), ArgumentError);
  j = ok;
  j["status"] = "sent";
  EXPECT_THROW(SalesDoc::fromJson(j), ArgumentError);
  j = ok;
  // Stored decimals use a point. The comma appears only in label texts for display.
  j["discountPercent"] = "1,5";
  EXPECT_THROW(SalesDoc::fromJson(j), FormatError);
  j = ok;
  j["date"] = "gestern";
  EXPECT_THROW(SalesDoc::fromJson(j), FormatError);
}

TEST(SalesDoc, TypesAndDerivedValues) {
  // Partial and final invoices share the key "invoice", while a credit note has its own.
  EXPECT_EQ(sequenceKey(DocType::partialInvoice), "invoice");
  EXPECT_EQ(sequenceKey(DocType::finalInvoice), "invoice");
  EXPECT_EQ(sequenceKey(DocType::creditNote), "creditNote");
  // The fixture's number "RE-25-1042" has this shape: prefix, two-digit year, running number.
  EXPECT_EQ(defaultFormat(DocType::finalInvoice), "RE-%YY-%NUMBER");
  EXPECT_EQ(defaultFormat(DocType::reminder), "MA-%YY-%NUMBER");
  EXPECT_TRUE(isInvoiceLike(DocType::cancellation));
  EXPECT_FALSE(isInvoiceLike(DocType::deliveryNote));
  EXPECT_EQ(label(DocType::cancellation), "Stornorechnung");
  EXPECT_EQ(label(DocStatus::invoiced), "Berechnet");

  SalesDoc d{.type = DocType::invoice};
  EXPECT_EQ(d.displayNumber(), "Entwurf");
  EXPECT_FALSE(d.isFinal());
  // Number and finalisation time are set as a pair. After that the number replaces "Entwurf" and
  // the document counts as final.
  d.number = "RE-25-1";
  d.finalizedAt = LocalDateTime::now();
  EXPECT_EQ(d.displayNumber(), "RE-25-1");
  EXPECT_TRUE(d.isFinal());
  EXPECT_FALSE(d.isTakenOver());
  // Only the id changes between the two checks, so isTakenOver() decides by the form of the id: a
  // generated one gives false, "crm-inv-42" gives true.
  d.id = "crm-inv-42";
  EXPECT_TRUE(d.isTakenOver());
}

// derive() keeps the content and drops the history. Starting from the filled fixture matters,
// because a field that was already empty in the source could not show that it was cleared.
TEST(SalesDoc, DeriveMakesAFreshDraft) {
  SalesDoc src = fullDoc();
  LocalDateTime before = LocalDateTime::now();
  SalesDoc d = src.derive(DocType::creditNote);
  EXPECT_NE(d.id, src.id);
  EXPECT_EQ(d.type, DocType::creditNote);
  EXPECT_EQ(d.status, DocStatus::draft);
  EXPECT_EQ(d.number, std::nullopt);
  EXPECT_EQ(d.validUntil, std::nullopt);
  EXPECT_EQ(d.dueDate, std::nullopt);
  EXPECT_EQ(d.finalizedAt, std::nullopt);
  EXPECT_EQ(d.sentAt, std::nullopt);
  EXPECT_EQ(d.cancelledById, std::nullopt);
  EXPECT_EQ(d.cancelsId, std::nullopt);
  EXPECT_TRUE(d.payments.empty());
  EXPECT_TRUE(d.reminders.empty());
  // The fixture's own source is "s1", so this also shows that the link is replaced by the direct
  // predecessor and not inherited.
  EXPECT_EQ(d.sourceDocId, src.id);
  EXPECT_GE(d.date, before);
  EXPECT_GE(d.createdAt, before);
  // Carried over unchanged.
  EXPECT_EQ(d.discountPercent, src.discountPercent);
  EXPECT_EQ(d.buyerName, src.buyerName);
  EXPECT_EQ(d.deliveryCity, src.deliveryCity);
  EXPECT_EQ(d.discounts, src.discounts);
  EXPECT_EQ(d.prepaidGross, src.prepaidGross);
  EXPECT_EQ(d.precedingNumbers, src.precedingNumbers);
  EXPECT_EQ(d.language, "en");
  // ASSERT stops the test on a length mismatch, so the loop never indexes past the end of the
  // source lines.
  ASSERT_EQ(d.lines.size(), src.lines.size());
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    EXPECT_NE(d.lines[i].id, src.lines[i].id);
    // The new id is replaced in a copy, so that operator== can compare the remaining fields at
    // once, including ones added to DocLine later.
    DocLine same = d.lines[i];
    same.id = src.lines[i].id;
    EXPECT_EQ(same, src.lines[i]);
  }
}

// changeAllowed() takes the stored and the new JSON. A draft may change its subject; a final
// document may change only fields that do not alter what was issued.
TEST(SalesDoc, ChangeAllowedOnlyForTheFreeFieldsOfAFinalDocument) {
  SalesDoc draft{.type = DocType::invoice};
  SalesDoc other = draft;
  other.subject = "anders";
  EXPECT_TRUE(SalesDoc::changeAllowed(draft.toJson(), other.toJson()));

  SalesDoc fin = fullDoc();
  Json old = fin.toJson();
  SalesDoc free = fin;
  // Eight fields change before a single check, so the result is true only if none of them is
  // locked. Values are added, replaced and removed, since each could be handled differently.
  free.status = DocStatus::paid;
  free.payments.push_back(Payment{.date = docAt("2025-03-20"), .amount = 10});
  free.reminders.clear();
  free.internalNote = "neu";
  free.cancelledById.reset();
  free.sentAt.reset();
  free.revenueAccount = "8300";
  free.costCenter.clear();
  EXPECT_TRUE(SalesDoc::changeAllowed(old, free.toJson()));

  // Only the JSON form differs: 2.50 against 2.5, a key missing against its default.
  Json sameValue = old;
  sameValue["discountPercent"] = "2.50";
  // The stored form is the text "3". A JSON number 3 reads as the same decimal, so the comparison
  // has to work on the values read and not on the raw JSON.
  sameValue["lines"][0]["discountPercent"] = 3;
  EXPECT_TRUE(SalesDoc::changeAllowed(old, sameValue));

  // Applies one change to a fresh copy of the final document and returns true when it is refused.
  // With one change per call, a refusal can be tied to a single field.
  auto changed = [&](auto mutate) {
    SalesDoc n = fin;
    mutate(n);
    return !SalesDoc::changeAllowed(old, n.toJson());
  };
  EXPECT_TRUE(changed([](SalesDoc& n) { n.subject = "x"; }));
  EXPECT_TRUE(changed([](SalesDoc& n) { n.lines[0].price = 1; }));
  EXPECT_TRUE(changed([](SalesDoc& n) { n.dueDate.reset(); }));
  // The time of finalisation is itself locked, so it cannot be moved once set.
  EXPECT_TRUE(changed([](SalesDoc& n) { n.finalizedAt = LocalDateTime::now(); }));
  EXPECT_TRUE(changed([](SalesDoc& n) { n.number = "RE-25-9"; }));

  Json bad = old;
  bad["type"] = "nope";
  // An unreadable new version throws and is not reported as a forbidden change, so callers must be
  // ready for the exception as well as for false.
  EXPECT_THROW(SalesDoc::changeAllowed(old, bad), ArgumentError);
}

TEST(DocLine, DefaultsRoundTripAndCopy) {
  DocLine built;
  EXPECT_EQ(built.quantity, 1);
  EXPECT_EQ(DocLine::fromJson(built.toJson()), built);

  DocLine read = DocLine::fromJson(Json{{"name", "Fliesen"}});
  EXPECT_EQ(read.kind, LineKind::item);
  // A line built in code starts with quantity 1, but a stored map without the key reads as 0. The
  // reader therefore cannot simply keep the member default.
  EXPECT_EQ(read.quantity, 0);
  EXPECT_EQ(read.price, 0);
  EXPECT_EQ(read.unitCode, "C62");
  EXPECT_EQ(read.taxKey, TaxKey::standard19);
  EXPECT_EQ(read.discountPercent, 0);
  EXPECT_FALSE(read.optional);
  EXPECT_EQ(read.id.size(), 19u);
  EXPECT_TRUE(read.toJson()["articleId"].is_null());
  // An unknown tax key falls back to standard19, unlike an unknown document type, which throws.
  EXPECT_EQ(DocLine::fromJson(Json{{"taxKey", "gibtsnicht"}}).taxKey, TaxKey::standard19);

  DocLine full{.oz = "2.1", .quantity = 3, .price = "9.99"_d, .taxKey = TaxKey::reduced7};
  DocLine c = full.copy();
  EXPECT_NE(c.id, full.id);
  // With the ids made equal, the comparison shows that the id is the only thing copy() changes.
  c.id = full.id;
  EXPECT_EQ(c, full);
}

// Generated ids have 19 characters, but that length is no rule for reading. An id that is present
// is kept as it stands, and one is generated only when the key is missing.
TEST(DocLine, IdentifiersOfAnyLengthAreWrittenBackAsRead) {
  for (const std::string id :
       {"0hpmzrsiceyt73wqceb", "", "pos-1", "uebernommen-inv-0000000000000000000000000000-7"}) {
    // The keys stand in the order toJson() writes them, because the check below compares dumped
    // text, where order and number format count.
    const Json stored{{"id", id},
                      {"kind", "text"},
                      {"oz", "1.2"},
                      {"articleId", nullptr},
                      {"name", "Hinweis"},
                      {"description", ""},
                      {"quantity", "1"},
                      {"unitCode", "C62"},
                      {"price", "0"},
                      {"taxKey", "standard19"},
                      {"discountPercent", "0"},
                      {"optional", false}};
    const DocLine line = DocLine::fromJson(stored);
    EXPECT_EQ(line.id, id);
    EXPECT_EQ(line.kind, LineKind::text);
    EXPECT_EQ(line.toJson().dump(), stored.dump());
  }
}

TEST(DocLine, EffectivePrice) {
  struct Case {
    const char* price;
    const char* discount;
    const char* expected;
  };
  // 19.99 less 33.333 % is 19.99 × 0.66667 = 13.3267333, which comes out with four decimals as
  // 13.3267. With discount 0 the price 1.23456 keeps its five decimals, so nothing is cut in that
  // case. Negative prices shrink towards zero: -10 becomes -8.75.
  for (const Case& c : {Case{"10", "12.5", "8.75"}, Case{"0.333", "10", "0.2997"},
                        Case{"19.99", "33.333", "13.3267"}, Case{"1.23456", "0", "1.23456"},
                        Case{"-10", "12.5", "-8.75"}}) {
    DocLine l{.price = Decimal::parse(c.price), .discountPercent = Decimal::parse(c.discount)};
    EXPECT_EQ(l.effectivePrice(), Decimal::parse(c.expected)) << c.price << " " << c.discount;
  }
}

TEST(PositionNumbers, AutomaticNumbersSkipEnteredOnes) {
  struct Case {
    std::vector<std::string> oz;
    std::vector<std::string> expected;
  };
  // Automatic numbers count up from 1 and pass over entered ones: with "2" entered second, the
  // empty lines get 1, 3 and 4. "2." leaves 1 free and "1.2" does not use up 1. Entered numbers
  // are only trimmed at the ends, so " 1. 2 " stays "1. 2".
  for (const Case& c :
       {Case{{"", "2", "", ""}, {"1", "2", "3", "4"}}, Case{{"1", "", "3"}, {"1", "2", "3"}},
        Case{{"2.", ""}, {"2.", "1"}}, Case{{"1", "2", "3", ""}, {"1", "2", "3", "4"}},
        Case{{" 1. 2 ", ""}, {"1. 2", "1"}}, Case{{"1.2", "", ""}, {"1.2", "1", "2"}}}) {
    std::vector<DocLine> lines;
    for (const auto& oz : c.oz) lines.push_back(item(oz));
    PositionNumbers n = positionNumbers(lines);
    ASSERT_EQ(n.entries.size(), c.expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Entries follow the order of the lines and carry the line's id, which find() takes as its
      // key.
      EXPECT_EQ(n.entries[i].first, lines[i].id);
      EXPECT_EQ(*n.find(lines[i].id), c.expected[i]) << i;
    }
  }
  // Lines that are not items get no entry, even with a number entered, and find() then returns a
  // null pointer. Check it before dereferencing where a line may be of another kind.
  std::vector<DocLine> noItems = {item("1", LineKind::text), item("", LineKind::subtotal)};
  EXPECT_TRUE(positionNumbers(noItems).entries.empty());
  EXPECT_EQ(positionNumbers(noItems).find(noItems[0].id), nullptr);
  // A text line's entered number is not taken by the automatic count.
  std::vector<DocLine> mixed = {item("1", LineKind::text), item("")};
  EXPECT_EQ(*positionNumbers(mixed).find(mixed[1].id), "1");
}

TEST(PositionNumbers, DuplicatesCompareNormalised) {
  auto dup = [](std::vector<std::string> ozs) {
    std::vector<DocLine> lines;
    for (auto& oz : ozs) lines.push_back(item(oz));
    return duplicatePositionNumbers(lines);
  };
  // Case, spaces and a trailing dot are ignored, and a number is reported once however often it
  // repeats.
  EXPECT_EQ(dup({"A1", "a1", "A1."}), std::vector<std::string>{"A1"});
  EXPECT_EQ(dup({"1.2", "1.2.", "3", " 3 "}), (std::vector<std::string>{"1.2", "3"}));
  // Ignoring case has to work for umlauts too, so a conversion limited to ASCII would break this.
  EXPECT_EQ(dup({"ÄB", "äb"}), std::vector<std::string>{"ÄB"});
  // Empty numbers are not duplicates of each other; they are filled in automatically.
  EXPECT_TRUE(dup({"1", "", "", "2"}).empty());
  // Spaces inside the number go as well, which positionNumbers() leaves in place for display.
  EXPECT_EQ(normalizePositionNumber(" 1. 2. "), "1.2");
}

TEST(DocDiscount, EffectScopeAndLabel) {
  EXPECT_FALSE((DocDiscount{.amount = 0}).isEffective());
  // An amount of 0 counts like no amount, so the percentage decides the effect and the label.
  DocDiscount pct{.percent = 3, .amount = 0};
  EXPECT_TRUE(pct.isEffective());
  EXPECT_FALSE(pct.isAmount());
  EXPECT_EQ(pct.label(), "Nachlass 3 %");

  // A scope matches whole segments below it: "1" covers "1.1" but neither "10.1" nor "1" itself. A
  // plain prefix test would wrongly take in "10.1". Without a scope the discount applies
  // everywhere.
  DocDiscount scoped{.scopeOz = "1"};
  EXPECT_TRUE(scoped.applies("1.1"));
  EXPECT_FALSE(scoped.applies("10.1"));
  EXPECT_FALSE(scoped.applies("1"));
  EXPECT_TRUE((DocDiscount{.scopeOz = "02"}).applies("02.10.5"));
  EXPECT_FALSE((DocDiscount{.scopeOz = "02"}).applies("020.1"));
  EXPECT_TRUE(DocDiscount{}.applies("9"));

  // Whole percentages are shown without decimals, others with two and a comma.
  EXPECT_EQ((DocDiscount{.percent = "2.5"_d}).label(), "Nachlass 2,50 %");
  EXPECT_EQ((DocDiscount{.percent = 5, .scopeOz = "02"}).label(), "Nachlass 5 % auf Titel 02");
  EXPECT_EQ((DocDiscount{.scopeOz = "03", .title = "Rohbau", .amount = 500, .agreedAmount = 1500})
                .label(),
            "Nachlass 500,00 € auf Titel 03 Rohbau (anteilig, vereinbart 1.500,00 €)");
  // 500 and 500.00 are equal as decimals, so the discount is not partial and the note in brackets
  // is dropped.
  EXPECT_EQ((DocDiscount{.amount = 500, .agreedAmount = "500.00"_d}).label(), "Nachlass 500,00 €");

  DocDiscount def;
  Json j = def.toJson();
  EXPECT_FALSE(j.contains("amount"));
  EXPECT_FALSE(j.contains("agreedAmount"));
  EXPECT_EQ(DocDiscount::fromJson(j), def);
  EXPECT_EQ(DocDiscount::fromJson(Json::object()), def);
}

TEST(Payment, DefaultsAndWriteOff) {
  Payment p = Payment::fromJson(Json{{"date", "2025-03-01"}, {"amount", 50}});
  EXPECT_EQ(p.id.size(), 19u);
  EXPECT_EQ(p.method, "Überweisung");
  EXPECT_EQ(p.note, "");
  EXPECT_EQ(p.amount, 50);
  Json j = p.toJson();
  // contains() comes first, because looking up a missing key through operator[] would also give
  // null. An unset bankTxId is written as null, an unset cashEntryId not at all.
  EXPECT_TRUE(j.contains("bankTxId"));
  EXPECT_TRUE(j["bankTxId"].is_null());
  EXPECT_FALSE(j.contains("cashEntryId"));
  // A date without a time is read as midnight and written back with milliseconds.
  EXPECT_EQ(j["date"], "2025-03-01T00:00:00.000");
  EXPECT_EQ(Payment::fromJson(j), p);
  EXPECT_EQ(Payment::fromJson(Json{{"date", "2025-03-01"}}).amount, 0);

  // A write-off is recognised by the exact method text, including its capital letter. Changing
  // that text would turn stored write-offs into ordinary payments.
  EXPECT_TRUE((Payment{.method = "Forderungsausfall"}).isWriteOff());
  EXPECT_FALSE((Payment{.method = "forderungsausfall"}).isWriteOff());
  EXPECT_FALSE(Payment{}.isWriteOff());
}

TEST(ReminderEntry, FeeAndDueDate) {
  ReminderEntry r{.level = 1, .date = docAt("2025-05-01"), .fee = 5};
  Json j = r.toJson();
  EXPECT_TRUE(j["dueDate"].is_null());
  EXPECT_EQ(j["fee"], "5");
  EXPECT_EQ(ReminderEntry::fromJson(j), r);
  ReminderEntry noFee = ReminderEntry::fromJson(Json{{"level", 3}, {"date", "2025-05-01"}});
  EXPECT_EQ(noFee.fee, 0);
  EXPECT_EQ(noFee.dueDate, std::nullopt);
  // Level and date are required; fee and due date fall back to 0 and unset.
  EXPECT_THROW(ReminderEntry::fromJson(Json{{"level", 1}}), TypeError);
}

}  // namespace
}  // namespace korvane
