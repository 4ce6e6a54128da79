#include "core/src/sync/e2e.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/db_crypt.h"
#include "core/tests/sync/first_format.h"

namespace korvane {
namespace {

SalesDoc finalInvoice() {
  SalesDoc d;
  d.id = "doc-1";
  d.type = DocType::invoice;
  d.status = DocStatus::open;
  d.number = "RE-2025-1001";
  d.date = LocalDateTime(Date::parse("2025-05-10"));
  d.finalizedAt = LocalDateTime(Date::parse("2025-05-10"), 9, 30);
  d.buyerName = "Müller & Söhne";
  DocLine line;
  line.name = "Fliesen legen";
  line.quantity = 2;
  line.price = Decimal::parse("50");
  d.lines.push_back(line);
  return d;
}

std::string openMessage(const FirmKey& key, const char* entity, const char* id, const Json& env) {
  try {
    key.open(entity, id, env);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

const std::string kBrokenMessage =
    "Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder verändert.";

TEST(FirmKey, DerivedFromTheBytes) {
  FirmKey a = FirmKey::generate();
  FirmKey b = FirmKey::fromBytes(a.bytes());
  EXPECT_EQ(a.keyId(), b.keyId());
  EXPECT_EQ(a.keyId().size(), 12u);
  EXPECT_NE(a.keyId(), FirmKey::generate().keyId());
  try {
    FirmKey::fromBytes(Bytes(31));
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Firmenschlüssel muss 32 Byte lang sein.");
  }
  // A key typed in as a recovery code is the same key.
  FirmKey typed = FirmKey::fromBytes(keyFromRecoveryCode(
      recoveryCodeOf(Bytes(a.bytes().data(), a.bytes().data() + a.bytes().size()))));
  EXPECT_EQ(typed.keyId(), a.keyId());
}

TEST(FirmKey, EnvelopeDetection) {
  EXPECT_FALSE(isEnvelope(nullptr));
  EXPECT_FALSE(isEnvelope(Json{{"name", "x"}}));
  EXPECT_FALSE(isEnvelope(Json{{"_e2e", "1"}}));
  EXPECT_FALSE(isEnvelope(Json{{"_e2e", 1.0}}));
  EXPECT_FALSE(isEnvelope(Json{{"_e2e", 0}}));
  EXPECT_TRUE(isEnvelope(Json{{"_e2e", 1}}));
  EXPECT_TRUE(isEnvelope(Json{{"_e2e", 2}}));
  FirmKey key = FirmKey::generate();
  Json plain{{"name", "Kunde"}};
  EXPECT_EQ(key.open("contacts", "c1", plain), plain);
  EXPECT_EQ(openMessage(key, "contacts", "c1", Json{{"_e2e", 3}, {"c", "x"}}),
            "Datensatz in einem neueren Format, bitte Korvane aktualisieren.");
}

const SyncVersion kV3{3, "dev-a"};

TEST(FirmKey, DocumentEnvelopeKeepsItsFixedPartWhenPaymentsChange) {
  FirmKey key = FirmKey::generate();
  SalesDoc d = finalInvoice();
  Json env = key.seal("documents", d.id, d.toJson(), kV3);
  std::vector<std::string> keys;
  for (auto it = env.begin(); it != env.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"_e2e", "id", "type", "number", "date", "finalizedAt",
                                            "cancelsId", "sourceDocId", "status", "cancelledById",
                                            "c", "m", "v"}));
  EXPECT_EQ(env["_e2e"], 2);
  EXPECT_EQ(env["number"], "RE-2025-1001");
  EXPECT_EQ(env.dump().find("Müller"), std::string::npos);
  // Sealing is deterministic; a payment leaves "c" as it was.
  EXPECT_EQ(key.seal("documents", d.id, d.toJson(), kV3), env);
  SalesDoc paid = d;
  paid.payments.push_back(Payment{.id = "p1", .date = d.date, .amount = Decimal::parse("119")});
  Json env2 = key.seal("documents", d.id, paid.toJson(), SyncVersion{4, "dev-a"});
  EXPECT_EQ(env2["c"], env["c"]);
  EXPECT_NE(env2["m"], env["m"]);
  // Opens to the same document (absent mutable fields come back as null).
  OpenedRecord opened = key.openRecord("documents", d.id, env2);
  EXPECT_TRUE(opened.data["costCenter"].is_null());
  EXPECT_EQ(SalesDoc::fromJson(opened.data).toJson().dump(), paid.toJson().dump());
  EXPECT_EQ(opened.version, (SyncVersion{4, "dev-a"}));
  EXPECT_FALSE(opened.prepared);
}

TEST(FirmKey, EveryReadableEntryIsBoundToTheSeal) {
  FirmKey key = FirmKey::generate();
  SalesDoc d = finalInvoice();
  const Json env = key.seal("documents", d.id, d.toJson(), kV3);
  for (auto [entry, value] : {std::pair<const char*, Json>{"number", "RE-FAKE-1"},
                              {"status", "paid"},
                              {"finalizedAt", "2025-06-01T10:00:00.000"},
                              {"cancelledById", "storno-1"},
                              {"date", "2025-05-11T00:00:00.000"},
                              {"type", "creditNote"},
                              {"id", "doc-2"},
                              {"cancelsId", "x"},
                              {"sourceDocId", "offer-1"},
                              {"prepared", true},
                              {"deleted", true}}) {
    Json changed = env;
    changed[entry] = value;
    EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), changed), kBrokenMessage) << entry;
  }
  // Another place or another key does not open it either.
  EXPECT_EQ(openMessage(key, "documents", "doc-2", env), kBrokenMessage);
  EXPECT_EQ(openMessage(FirmKey::generate(), "documents", d.id.c_str(), env), kBrokenMessage);
  // Nor a sealed part of another version of the same document.
  SalesDoc later = d;
  later.internalNote = "bezahlt";
  Json swapped = env;
  swapped["m"] = key.seal("documents", d.id, later.toJson(), SyncVersion{4, "dev-a"})["m"];
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), swapped), kBrokenMessage);
  // Nor, taken apart, as an envelope of the first format.
  Json downgraded = env;
  downgraded["_e2e"] = 1;
  downgraded.erase("v");
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), downgraded), kBrokenMessage);
  for (const char* part : {"v", "m"}) {
    Json cut = env;
    cut.erase(part);
    EXPECT_THROW(key.open("documents", d.id, cut), TypeError) << part;
  }
  Json flipped = env;
  std::string v = flipped["v"];
  v[20] = v[20] == 'A' ? 'B' : 'A';
  flipped["v"] = v;
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), flipped), kBrokenMessage);
  Json shortText = env;
  shortText["c"] = "AAAA";
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), shortText), kBrokenMessage);
  shortText["v"] = "AAAA";
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), shortText),
            "Verschlüsselter Text ist zu kurz.");
}

TEST(FirmKey, FirstFormatStillOpensWithoutAVersion) {
  FirmKey key = FirmKey::generate();
  SalesDoc d = finalInvoice();
  Json env = testing::firstFormatEnvelope(key, "documents", d.id, d.toJson());
  OpenedRecord opened = key.openRecord("documents", d.id, env);
  EXPECT_EQ(SalesDoc::fromJson(opened.data).toJson().dump(), d.toJson().dump());
  EXPECT_FALSE(opened.version);
  // In that format the server set the number: it was not bound.
  env["number"] = "RE-2025-2000";
  EXPECT_EQ(key.open("documents", d.id, env)["number"], "RE-2025-2000");
  env["date"] = "2025-05-11T00:00:00.000";
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), env), kBrokenMessage);
  Json contact{{"id", "c1"}, {"name", "Kunde"}};
  EXPECT_EQ(
      key.open("contacts", "c1", testing::firstFormatEnvelope(key, "contacts", "c1", contact)),
      contact);
}

TEST(FirmKey, DeletionsArePreparedDocumentsAreSealedToo) {
  FirmKey key = FirmKey::generate();
  Json gone = key.sealDeletion("contacts", "c1", kV3);
  EXPECT_EQ(gone, (Json{{"_e2e", 2}, {"deleted", true}, {"v", gone["v"]}}));
  OpenedRecord opened = key.openRecord("contacts", "c1", gone);
  EXPECT_TRUE(opened.data.is_null());
  EXPECT_EQ(opened.version, kV3);
  EXPECT_EQ(openMessage(key, "contacts", "c2", gone), kBrokenMessage);
  EXPECT_EQ(openMessage(key, "documents", "c1", gone), kBrokenMessage);

  // A document to be numbered: the server fills in number, time and status;
  // the time and status this device fixed come from the seal.
  SalesDoc d = finalInvoice();
  Json prepared = key.sealPrepared(d.id, d.toJson());
  EXPECT_EQ(prepared["prepared"], true);
  EXPECT_TRUE(prepared["number"].is_null());
  EXPECT_TRUE(prepared["finalizedAt"].is_null());
  EXPECT_EQ(prepared["status"], "draft");
  prepared["number"] = "S-7";
  prepared["finalizedAt"] = "2030-01-01T00:00:00.000";
  prepared["status"] = "paid";
  opened = key.openRecord("documents", d.id, prepared);
  EXPECT_TRUE(opened.prepared);
  EXPECT_FALSE(opened.version);
  SalesDoc back = SalesDoc::fromJson(opened.data);
  EXPECT_EQ(back.number, "S-7");
  EXPECT_EQ(back.finalizedAt, d.finalizedAt);
  EXPECT_EQ(back.status, DocStatus::open);
  EXPECT_EQ(back.buyerName, "Müller & Söhne");
  Json moved = prepared;
  moved["cancelledById"] = "x";
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), moved), kBrokenMessage);
  moved = prepared;
  moved.erase("prepared");
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), moved), kBrokenMessage);
}

TEST(FirmKey, CompanyAndOtherRecords) {
  FirmKey key = FirmKey::generate();
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  firm.nextNumbers["invoice"] = 1042;
  const Json plain = firm.toJson();
  Json env = key.seal("settings", "company", plain, kV3);
  EXPECT_EQ(env["nextNumbers"], plain["nextNumbers"]);
  EXPECT_EQ(env["numberFormats"], plain["numberFormats"]);
  EXPECT_FALSE(env.contains("name"));
  EXPECT_EQ(key.open("settings", "company", env).dump(), plain.dump());
  // The readable counters are bound too.
  Json advanced = env;
  advanced["nextNumbers"]["invoice"] = 1043;
  EXPECT_EQ(openMessage(key, "settings", "company", advanced), kBrokenMessage);
  Json added = env;
  added.erase("numberFormats");
  EXPECT_EQ(openMessage(key, "settings", "company", added), kBrokenMessage);

  Json contact{{"id", "c1"}, {"name", "Kunde"}};
  Json sealed = key.seal("contacts", "c1", contact, kV3);
  EXPECT_EQ(sealed.size(), 3u);
  EXPECT_EQ(key.open("contacts", "c1", sealed), contact);
  EXPECT_EQ(openMessage(key, "articles", "c1", sealed), kBrokenMessage);
  Json older = key.seal("contacts", "c1", Json{{"id", "c1"}, {"name", "Alt"}}, SyncVersion{2, "x"});
  Json mixed = sealed;
  mixed["v"] = older["v"];
  EXPECT_EQ(openMessage(key, "contacts", "c1", mixed), kBrokenMessage);
}

TEST(FirmKey, CheckValue) {
  FirmKey key = FirmKey::generate();
  EXPECT_TRUE(key.matchesCheck(key.checkValue()));
  EXPECT_FALSE(key.matchesCheck(""));
  EXPECT_FALSE(key.matchesCheck("kein Base64!"));
  EXPECT_FALSE(key.matchesCheck(FirmKey::generate().checkValue()));
  EXPECT_FALSE(key.matchesCheck(key._seal(e2e_labels::check, Json("etwas anderes"))));
}

}  // namespace
}  // namespace korvane
