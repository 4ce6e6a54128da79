#include "core/src/sync/e2e.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/db_crypt.h"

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

const std::string kBroken =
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
  EXPECT_TRUE(isEnvelope(Json{{"_e2e", 1}}));
  FirmKey key = FirmKey::generate();
  Json plain{{"name", "Kunde"}};
  EXPECT_EQ(key.open("contacts", "c1", plain), plain);
}

TEST(FirmKey, DocumentEnvelopeKeepsItsFixedPartWhenPaymentsChange) {
  FirmKey key = FirmKey::generate();
  SalesDoc d = finalInvoice();
  Json env = key.seal("documents", d.id, d.toJson());
  std::vector<std::string> keys;
  for (auto it = env.begin(); it != env.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"_e2e", "id", "type", "number", "date", "finalizedAt",
                                            "cancelsId", "sourceDocId", "status", "cancelledById",
                                            "c", "m"}));
  EXPECT_EQ(env["number"], "RE-2025-1001");
  EXPECT_EQ(env.dump().find("Müller"), std::string::npos);
  // Sealing is deterministic; a payment changes "m" alone.
  EXPECT_EQ(key.seal("documents", d.id, d.toJson()), env);
  SalesDoc paid = d;
  paid.payments.push_back(Payment{.id = "p1", .date = d.date, .amount = Decimal::parse("119")});
  Json env2 = key.seal("documents", d.id, paid.toJson());
  EXPECT_EQ(env2["c"], env["c"]);
  EXPECT_NE(env2["m"], env["m"]);
  // Opens to the same document (absent mutable fields come back as null).
  Json opened = key.open("documents", d.id, env2);
  EXPECT_TRUE(opened["costCenter"].is_null());
  EXPECT_EQ(SalesDoc::fromJson(opened).toJson().dump(), paid.toJson().dump());
}

TEST(FirmKey, ReadableEntriesTheServerMaySetAndThoseItMayNot) {
  FirmKey key = FirmKey::generate();
  SalesDoc d = finalInvoice();
  const Json env = key.seal("documents", d.id, d.toJson());
  for (auto [entry, value] : {std::pair<const char*, Json>{"number", "RE-2025-2000"},
                              {"status", "cancelled"},
                              {"finalizedAt", "2025-06-01T10:00:00.000"},
                              {"cancelledById", "storno-1"}}) {
    Json changed = env;
    changed[entry] = value;
    EXPECT_EQ(key.open("documents", d.id, changed)[entry], value) << entry;
  }
  for (auto [entry, value] : {std::pair<const char*, Json>{"date", "2025-05-11T00:00:00.000"},
                              {"type", "creditNote"},
                              {"id", "doc-2"},
                              {"cancelsId", "x"},
                              {"sourceDocId", "offer-1"}}) {
    Json changed = env;
    changed[entry] = value;
    EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), changed), kBroken) << entry;
  }
  // Another place or another key does not open it either.
  EXPECT_EQ(openMessage(key, "documents", "doc-2", env), kBroken);
  EXPECT_EQ(openMessage(FirmKey::generate(), "documents", d.id.c_str(), env), kBroken);
  Json cut = env;
  cut.erase("m");
  EXPECT_THROW(key.open("documents", d.id, cut), TypeError);
  Json flipped = env;
  std::string c = flipped["c"];
  c[20] = c[20] == 'A' ? 'B' : 'A';
  flipped["c"] = c;
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), flipped), kBroken);
  Json shortText = env;
  shortText["c"] = "AAAA";
  EXPECT_EQ(openMessage(key, "documents", d.id.c_str(), shortText),
            "Verschlüsselter Text ist zu kurz.");
}

TEST(FirmKey, CompanyAndOtherRecords) {
  FirmKey key = FirmKey::generate();
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  firm.nextNumbers["invoice"] = 1042;
  const Json plain = firm.toJson();
  Json env = key.seal("settings", "company", plain);
  EXPECT_EQ(env["nextNumbers"], plain["nextNumbers"]);
  EXPECT_EQ(env["numberFormats"], plain["numberFormats"]);
  EXPECT_FALSE(env.contains("name"));
  EXPECT_EQ(key.open("settings", "company", env).dump(), plain.dump());
  // The server advances the counter in the readable entry.
  env["nextNumbers"]["invoice"] = 1043;
  EXPECT_EQ(key.open("settings", "company", env)["nextNumbers"]["invoice"], 1043);

  Json contact{{"id", "c1"}, {"name", "Kunde"}};
  Json sealed = key.seal("contacts", "c1", contact);
  EXPECT_EQ(sealed.size(), 2u);
  EXPECT_EQ(key.open("contacts", "c1", sealed), contact);
  EXPECT_EQ(openMessage(key, "articles", "c1", sealed), kBroken);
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
