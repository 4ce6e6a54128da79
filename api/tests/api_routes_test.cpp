/*
 * Calls the JSON API routes on the fixture's small firm and compares status codes, answer fields
 * and German error texts with fixed expectations. Most tests send a request through callJson, then
 * look in store_ to see what was really kept, some of them again after reopen(). Refused requests
 * mostly run inside EXPECT_FIRM_UNCHANGED, so that a rejection is tested together with its lack of
 * effect. The role set by signInAs applies to the calls after it. Steps within a test build on
 * each other, so later cases often depend on numbers, names or contacts stored earlier.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/src/base/base64.h"

namespace korvane::testing {
namespace {

using ApiRoutesStatus = ApiFixture;
using ApiRoutesContacts = ApiFixture;
using ApiRoutesDocuments = ApiFixture;
using ApiRoutesBackup = ApiFixture;

// ---- status and firm ----

TEST_F(ApiRoutesStatus, StatusCountsEverything) {
  Json status = callJson("GET", "/api/v1/status", nullptr, 200);
  // Comparing the dumped text fails on a surplus field as well as on a wrong value, which lookups
  // of single keys would miss.
  EXPECT_EQ(status.dump(), (Json{{"app", "Korvane"},
                                 {"firma", "Muster Bau GmbH"},
                                 {"rolle", "Inhaber"},
                                 {"abschliessenErlaubt", false},
                                 {"belege", 2},
                                 {"kontakte", 1},
                                 {"artikel", 1}})
                               .dump());
  signInAs(Role::taxAdvisor);
  EXPECT_EQ(callJson("GET", "/api/v1/status", nullptr, 200)["rolle"], "Steuerberater (nur lesen)");
}

TEST_F(ApiRoutesStatus, FirmChangesOnlyForwardAndOnlyWhenAllIsValid) {
  // The counter starts at 1500 so that 2000 below is a step forward. The refused cases further
  // down then count from 2000.
  store_->company().nextNumbers["invoice"] = 1500;
  store_->saveCompany();
  // One body covers several leniencies: a number may come as text ("1000"), blanks around the
  // upload address are cut, and its domain is matched without regard to case while its spelling is
  // kept. The name is passed over silently because other fields are valid; sent alone it is
  // refused, as the first case below shows.
  Json answer = callJson("PUT", "/api/v1/firma",
                         Json{{"naechsteNummern", {{"rechnung", 2000}, {"angebot", "1000"}}},
                              {"datevUploadAusgang", " Out@UploadMail.Datev.de "},
                              {"datevUploadAb", "2025-01-01"},
                              {"name", "ignoriert"}},
                         200);
  // The answer holds just the accepted fields, and the German keys rechnung and angebot come back
  // as the internal names invoice and offer.
  EXPECT_EQ(answer.dump(), (Json{{"datevUploadAusgang", "Out@UploadMail.Datev.de"},
                                 {"datevUploadAb", "2025-01-01"},
                                 {"naechsteNummern", {{"invoice", 2000}, {"offer", 1000}}}})
                               .dump());
  reopen();
  EXPECT_EQ(store_->company().nextNumbers.at("invoice"), 2000);
  Json firm = callJson("GET", "/api/v1/firma", nullptr, 200);
  EXPECT_EQ(firm["datevUploadAb"], "2025-01-01");
  EXPECT_EQ(firm["name"], "Muster Bau GmbH");
  // On a non-const Json, operator[] yields null for an absent key too, so this holds whether the
  // field is null or left out.
  EXPECT_EQ(firm["lohnbueroEmail"], nullptr);

  // The cases rely on the state left above: 1999 is refused because invoice already stands at
  // 2000. In the case with 3000 the number alone would be fine, but the bad e-mail address beside
  // it must keep the whole body from being stored.
  struct Refused {
    Json body;
    int status;
    std::string text;
  } cases[] = {
      {Json{{"name", "x"}}, 400,
       "Erlaubt sind lohnbueroEmail, datevUploadAusgang, datevUploadEingang, datevUploadAb, "
       "naechsteNummern."},
      {Json{{"naechsteNummern", {{"rechnung", 1999}}}}, 409,
       "Nummernkreis invoice steht schon bei 2000, nur vorwärts möglich."},
      {Json{{"naechsteNummern", {{"lieferschein", 999}}}}, 409,
       "Nummernkreis deliveryNote steht schon bei 1000, nur vorwärts möglich."},
      {Json{{"naechsteNummern", {{"mahnung", 5000}}}}, 400, "Belegart unbekannt: mahnung"},
      {Json{{"naechsteNummern", {{"rechnung", "12a"}}}}, 400, "Nummer ungültig: 12a"},
      {Json{{"naechsteNummern", {{"rechnung", 3000}}}, {"lohnbueroEmail", "a@b.de, c@d.de"}}, 400,
       "Keine gültige E-Mail-Adresse: lohnbueroEmail"},
      {Json{{"datevUploadEingang", "in@example.de"}}, 400,
       "datevUploadEingang muss auf @uploadmail.datev.de enden."},
      {Json{{"datevUploadAb", "01.01.2025"}}, 400, "datevUploadAb ungültig (JJJJ-MM-TT)"},
  };
  for (const auto& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      Json r = callJson("PUT", "/api/v1/firma", c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.body.dump();
    });
  }
  // Empty text and null both clear a field, so neither the domain rule nor the date format applies
  // to them. The answer repeats each in the form it was sent.
  Json cleared = callJson("PUT", "/api/v1/firma",
                          Json{{"datevUploadAusgang", ""}, {"datevUploadAb", nullptr}}, 200);
  EXPECT_EQ(cleared.dump(), (Json{{"datevUploadAusgang", ""}, {"datevUploadAb", nullptr}}).dump());
}

// Missing rights for settings give 403. Missing rights for contacts or documents give 409 with a
// text that names the role, so a client can't rely on one status for both.
TEST_F(ApiRoutesStatus, FirmNeedsTheSettingsRight) {
  signInAs(Role::staff);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("PUT", "/api/v1/firma", Json{{"lohnbueroEmail", "lohn@example.de"}}, 403);
    EXPECT_EQ(r["fehler"], "Keine Berechtigung für Einstellungen.");
  });
}

// ---- contacts and articles ----

TEST_F(ApiRoutesContacts, ListsSearchesAndFinds) {
  // The country code is wrapped in a blank and a no-break space and is in lower case; it must be
  // stored as plain DE.
  Json created =
      callJson("POST", "/api/v1/kontakte",
               Json{{"name", "Meier Dach"}, {"ort", "Köln"}, {"land", " de\u00A0"}}, 201);
  // The fixture starts with one contact, so the new one is at index 1.
  EXPECT_EQ(created["nummer"], store_->contacts[1].number);
  EXPECT_EQ(store_->contact(created["id"].get<std::string>())->countryCode, "DE");
  EXPECT_EQ(created["rabattProzent"], nullptr);
  // contains() is needed to prove that the key is absent, since operator[] would insert a null and
  // look the same as the line above.
  EXPECT_FALSE(created.contains("kreditor"));
  // The query decodes to "köln  MEIER". The words match in any order, without regard to case and
  // across fields: one is in the town, the other in the name. The double blank between them does
  // no harm.
  Json found = callJson("GET", "/api/v1/kontakte?suche=k%C3%B6ln%20%20MEIER", nullptr, 200);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["name"], "Meier Dach");
  // Zero and negative limits give an empty list, while a limit that is no number is ignored and
  // both contacts come back.
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte?limit=0", nullptr, 200).size(), 0u);
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte?limit=1", nullptr, 200).size(), 1u);
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte?limit=-3", nullptr, 200).size(), 0u);
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte?limit=abc", nullptr, 200).size(), 2u);
  // The same path takes a contact's number or its id. What was sent as ort is read back here as
  // city.
  const std::string number = created["nummer"];
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte/" + number, nullptr, 200)["city"], "Köln");
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte/kontakt-1", nullptr, 200)["name"], "Bauherr Schmidt");
  EXPECT_EQ(callJson("GET", "/api/v1/kontakte/nix", nullptr, 404)["fehler"],
            "Kontakt nicht gefunden");
  // The word occurs only in the article's description, not in its name. The price is a string, so
  // the decimal value doesn't pass through a floating-point number.
  Json articles = callJson("GET", "/api/v1/artikel?suche=quadratmeter", nullptr, 200);
  ASSERT_EQ(articles.size(), 1u);
  EXPECT_EQ(articles[0].dump(), (Json{{"id", "artikel-1"},
                                      {"nummer", "A-100"},
                                      {"name", "Fliesen legen"},
                                      {"beschreibung", "je Quadratmeter"},
                                      {"einheit", "MTK"},
                                      {"preis", "42.5"},
                                      {"steuer", "standard19"}})
                                    .dump());
}

TEST_F(ApiRoutesContacts, CreationKeepsRolesApart) {
  // Role words are accepted in German and in English: lieferant here and supplier in the refused
  // request below mean the same role, which makes that request a duplicate.
  Json supplier = callJson("POST", "/api/v1/kontakte",
                           Json{{"name", "Baustoff AG"}, {"rolle", "lieferant"}}, 201);
  EXPECT_EQ(store_->contact(supplier["id"].get<std::string>())->role, ContactRole::supplier);
  // Another role is another contact; the same role is refused.
  callJson("POST", "/api/v1/kontakte", Json{{"name", "BAUSTOFF ag"}, {"rolle", "beides"}}, 201);
  // Names are compared without regard to case. The 409 carries the id and number of the existing
  // contact, so a caller can go on with that one. A name of blanks counts as missing.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/kontakte",
                      Json{{"name", "baustoff AG"}, {"rolle", "supplier"}}, 409);
    EXPECT_EQ(r.dump(), (Json{{"fehler", "Kontakt gibt es schon"},
                              {"id", supplier["id"]},
                              {"nummer", supplier["nummer"]}})
                            .dump());
    EXPECT_EQ(callJson("POST", "/api/v1/kontakte", Json{{"name", "  "}}, 400)["fehler"],
              "name fehlt");
  });
  // Role words are case-sensitive: "Lieferant" with a capital isn't recognised and the contact
  // becomes a customer. Without land the country is DE.
  Json capital =
      callJson("POST", "/api/v1/kontakte", Json{{"name", "Neu"}, {"rolle", "Lieferant"}}, 201);
  const ContactRecord* c = store_->contact(capital["id"].get<std::string>());
  EXPECT_EQ(c->role, ContactRole::customer);
  EXPECT_EQ(c->countryCode, "DE");
}

// The codes are stored as the contact editor stores them, so that a
// document for the contact reads the same however the contact came in.
TEST_F(ApiRoutesContacts, CodesAreStoredAsTheEditorStoresThem) {
  struct Case {
    const char* land;
    const char* ustId;
    const char* country;
    const char* vatId;
  } cases[] = {
      {"de", "de 123 456 789", "DE", "DE123456789"},
      {"At", "atu\u00a012345678", "AT", "ATU12345678"},
      {"DE", "", "DE", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.land);
    // The running number gives each contact its own name; a repeated name in the same role would
    // be answered 409.
    Json made = callJson(
        "POST", "/api/v1/kontakte",
        Json{{"name", "Kunde " + std::to_string(++n)}, {"land", c.land}, {"ustId", c.ustId}}, 201);
    const ContactRecord* stored = store_->contact(made["id"].get<std::string>());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->countryCode, c.country);
    EXPECT_EQ(stored->vatId, c.vatId);
    // The invoice's address prints a country line only for a foreign code.
    Json doc = callJson("POST", "/api/v1/belege",
                        Json{{"typ", "Rechnung"}, {"kontakt", stored->number}}, 201);
    EXPECT_EQ(std::string(store_->doc(doc["id"].get<std::string>())->buyerCountry), c.country);
  }
}

TEST_F(ApiRoutesContacts, ReadOnlyRoleIsRefusedByTheRepository) {
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/kontakte", Json{{"name", "Neu"}}, 409);
    EXPECT_EQ(r["fehler"],
              "Keine Berechtigung: Kontakte bearbeiten (Rolle Steuerberater (nur lesen)).");
  });
}

// ---- documents ----

TEST_F(ApiRoutesDocuments, ListFiltersSortsAndFinds) {
  Json all = callJson("GET", "/api/v1/belege", nullptr, 200);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], "doc-final");  // newest first
  // Amounts are strings. The draft has nothing open and no number yet, hence "0" and null.
  EXPECT_EQ(all[0]["offen"], "505.75");
  EXPECT_EQ(all[1]["offen"], "0");
  EXPECT_EQ(all[1]["nummer"], nullptr);
  // An unknown typ is ignored rather than matching nothing, so "quatsch" returns both documents.
  // Known filters combine, and a document has to meet all of them.
  EXPECT_EQ(callJson("GET", "/api/v1/belege?typ=rechnung", nullptr, 200).size(), 1u);
  EXPECT_EQ(callJson("GET", "/api/v1/belege?typ=quatsch", nullptr, 200).size(), 2u);
  EXPECT_EQ(callJson("GET", "/api/v1/belege?status=open&kontakt=kontakt-1", nullptr, 200).size(),
            1u);
  // Both %20 and + separate words.
  EXPECT_EQ(callJson("GET", "/api/v1/belege?suche=BAD%20schmidt+angebot", nullptr, 200).size(), 1u);
  const std::string number = store_->doc(std::string("doc-final"))->number.value();
  Json one = callJson("GET", "/api/v1/belege/" + number, nullptr, 200);
  EXPECT_EQ(one["id"], "doc-final");
  EXPECT_EQ(one["daten"]["number"], number);
  // "Entwurf" stands in for the missing number of a draft in texts such as the audit entry, but it
  // is no key to look a document up by.
  EXPECT_EQ(callJson("GET", "/api/v1/belege/Entwurf", nullptr, 404)["fehler"],
            "Beleg nicht gefunden");
}

TEST_F(ApiRoutesDocuments, CreateFromContactAndArticle) {
  // The contact's default tax key has to win over the article's own: A-100 carries standard19, yet
  // the line made from it must end up with reduced7.
  store_->contacts[0].defaultTaxKey = TaxKey::reduced7;
  store_->saveContact(store_->contacts[0]);
  const std::string customer = store_->contacts[0].number;
  // Three kinds of line: the first takes name, unit and price from the article, the second is a
  // text line, the third is free. The extra pair of braces matters, because Json turns a list of
  // key and value pairs into an object, and only a list around such objects becomes an array.
  Json made = callJson("POST", "/api/v1/belege",
                       Json{{"typ", "Rechnung"},
                            {"kontakt", customer},
                            {"positionen",
                             {{{"artikel", "A-100"}},
                              {{"typ", "text"}, {"name", "Hinweis"}, {"optional", true}},
                              {{"name", "x"}, {"steuer", "13B"}, {"optional", "ja"}}}}},
                       201);
  const SalesDoc* d = store_->doc(made["id"].get<std::string>());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, DocType::invoice);
  EXPECT_EQ(d->status, DocStatus::draft);
  EXPECT_EQ(d->buyerName, "Bauherr Schmidt");
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(d->lines.size(), 3u);
  EXPECT_EQ(d->lines[0].name, "Fliesen legen");
  EXPECT_EQ(d->lines[0].unitCode, "MTK");
  EXPECT_EQ(d->lines[0].price.toString(), "42.5");
  EXPECT_EQ(d->lines[0].taxKey, TaxKey::reduced7);
  EXPECT_EQ(d->lines[0].quantity.toString(), "1");
  // A text line can't be optional, so the true sent for it is dropped. On the third line "ja" is
  // not a JSON boolean and doesn't count as true either.
  EXPECT_FALSE(d->lines[1].optional);
  EXPECT_EQ(d->lines[2].taxKey, TaxKey::reverseCharge13b);
  EXPECT_FALSE(d->lines[2].optional);
  EXPECT_EQ(store_->auditFor(d->id).back().action, "angelegt über Schnittstelle");

  // Without typ an offer is made, and without a contact the recipient's name is enough. The date
  // falls back to today.
  Json quote =
      callJson("POST", "/api/v1/belege", Json{{"empfaenger", {{"name", "Frau Kurz"}}}}, 201);
  EXPECT_EQ(quote["typ"], "offer");
  EXPECT_EQ(quote["kunde"], "Frau Kurz");
  EXPECT_EQ(quote["datum"], Date::today().toIso());
}

TEST_F(ApiRoutesDocuments, BadBodiesStoreNothing) {
  // Some bodies mix good and bad fields: the PUT with betreff "neu" fails on its date, and the new
  // subject must not be kept. The draft is itself an offer, which is why deriving an "angebot"
  // from it is refused as a copy into the same type. A number sent as steuer is quoted back as
  // text.
  struct Case {
    const char* method;
    const char* target;
    Json body;
    int status;
    std::string text;
  } cases[] = {
      {"POST", "/api/v1/belege", Json{{"typ", "mahnung"}}, 400, "typ unbekannt"},
      {"POST", "/api/v1/belege", Json{{"betreff", "x"}}, 400,
       "kontakt (ID oder Kundennummer) oder empfaenger angeben"},
      {"POST", "/api/v1/belege", Json{{"kontakt", "K-0"}}, 400, "Kontakt K-0 nicht gefunden"},
      {"POST", "/api/v1/belege",
       Json{{"kontakt", "kontakt-1"}, {"positionen", {{{"artikel", "A-999"}}}}}, 400,
       "Artikel A-999 nicht gefunden"},
      {"POST", "/api/v1/belege", Json{{"kontakt", "kontakt-1"}, {"positionen", {{{"steuer", 0}}}}},
       400, "steuer unbekannt: 0"},
      {"PUT", "/api/v1/belege/doc-draft", Json{{"betreff", "neu"}, {"datum", "03.03.2025"}}, 400,
       "Datum nicht lesbar: „03.03.2025“ (erwartet JJJJ-MM-TT)"},
      {"PUT", "/api/v1/belege/doc-draft", Json{{"positionen", {{{"menge", "1.234,5"}}}}}, 400,
       "Zahl nicht lesbar: „1.234,5“ (erwartet z. B. 1234.56)"},
      {"PUT", "/api/v1/belege/doc-final", Json{{"betreff", "neu"}}, 409,
       "Beleg ist abgeschlossen und kann nicht geändert werden (GoBD)."},
      {"POST", "/api/v1/belege/doc-draft/weiterfuehren", Json{{"typ", "angebot"}}, 400,
       "Zum Kopieren in denselben Typ die App verwenden."},
      {"POST", "/api/v1/belege/doc-draft/weiterfuehren",
       Json{{"typ", "rechnung"}, {"gueltigBis", "bald"}}, 400,
       "Datum nicht lesbar: „bald“ (erwartet JJJJ-MM-TT)"},
      {"POST", "/api/v1/belege/doc-draft/anhang", Json{{"name", "a.pdf"}}, 400, "base64 fehlt"},
  };
  for (const auto& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      Json r = callJson(c.method, c.target, c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.target << " " << c.body.dump();
    });
  }
  // A line that is no object is the wrong JSON type.
  EXPECT_FIRM_UNCHANGED(*this, {
    callJson("PUT", "/api/v1/belege/doc-draft", Json{{"positionen", {1}}}, 400);
  });
}

TEST_F(ApiRoutesDocuments, ChangeAndDerive) {
  // The body has no positionen, so the draft keeps its line; in the answer positionen is the count
  // of lines, not the lines.
  Json changed =
      callJson("PUT", "/api/v1/belege/doc-draft", Json{{"betreff", "Angebot Bad neu"}}, 200);
  EXPECT_EQ(changed["betreff"], "Angebot Bad neu");
  EXPECT_EQ(changed["positionen"], 1);
  // An empty array, unlike a missing field, removes the lines.
  callJson("PUT", "/api/v1/belege/doc-draft", Json{{"positionen", Json::array()}}, 200);
  EXPECT_TRUE(store_->doc(std::string("doc-draft"))->lines.empty());
  // A quantity may be a JSON number and a price may be text with a decimal comma: "10,5" is stored
  // as 10.5. Thousands separators are not read, as the refused "1.234,5" in the test above shows.
  callJson("PUT", "/api/v1/belege/doc-draft",
           Json{{"positionen", {{{"name", "Wand"}, {"menge", 3}, {"preis", "10,5"}}}}}, 200);

  // With an empty body an offer leads to an invoice. The word for the type in the subject changes
  // with it, from "Angebot Bad neu" to "Rechnung Bad neu", and the due date is set 14 days from
  // today.
  Json derived = callJson("POST", "/api/v1/belege/doc-draft/weiterfuehren", Json::object(), 201);
  const SalesDoc* d = store_->doc(derived["id"].get<std::string>());
  EXPECT_EQ(d->type, DocType::invoice);
  EXPECT_EQ(d->subject, "Rechnung Bad neu");
  EXPECT_EQ(d->sourceDocId, "doc-draft");
  EXPECT_EQ(d->headText, "");
  ASSERT_TRUE(d->dueDate);
  EXPECT_EQ(d->dueDate->date(), Date::today().addDays(14));
  EXPECT_EQ(store_->auditFor(d->id).back().action,
            "erstellt aus Angebot Entwurf über Schnittstelle");
  // The document is fetched again by its id from here on; d was taken from the store before
  // reopen() and is not used after it.
  reopen();
  EXPECT_EQ(store_->doc(derived["id"].get<std::string>())->lines[0].price.toString(), "10.5");
}

TEST_F(ApiRoutesDocuments, ReadOnlyRoleChangesNothing) {
  signInAs(Role::taxAdvisor);
  // The commas in the binding and the pair list are within the parentheses of the for, so the
  // preprocessor doesn't split the macro argument there.
  EXPECT_FIRM_UNCHANGED(*this, {
    for (auto [method, target] : {std::pair{"PUT", "/api/v1/belege/doc-draft"},
                                  std::pair{"POST", "/api/v1/belege/doc-draft/weiterfuehren"},
                                  std::pair{"POST", "/api/v1/belege"}}) {
      // The body names a valid contact so that creating a document fails on the role and not on a
      // missing recipient, which would be a 400.
      Json r = callJson(method, target, Json{{"betreff", "x"}, {"kontakt", "kontakt-1"}}, 409);
      EXPECT_EQ(r["fehler"],
                "Keine Berechtigung: Belege bearbeiten (Rolle Steuerberater (nur lesen)).");
    }
  });
}

TEST_F(ApiRoutesDocuments, TakeOverAdvancesTheSequence) {
  // The number format lets the running number be read from a foreign document number: RE-25-1005
  // gives 1005, so the next one moves from 1003 to 1006.
  store_->company().numberFormats["invoice"] = "RE-%YY-%NUMBER";
  store_->company().nextNumbers["invoice"] = 1003;
  store_->saveCompany();
  // Unlike the other routes, this one takes the document under daten with the internal English
  // field names and values.
  auto body = [](const char* id, const char* number, const char* date) {
    return Json{{"daten",
                 {{"id", id},
                  {"type", "invoice"},
                  {"status", "open"},
                  {"number", number},
                  {"date", date},
                  {"buyerName", "Altkunde"},
                  {"lines", {{{"name", "Alt"}, {"quantity", "1"}, {"price", "100"}}}}}}};
  };
  Json taken = callJson("POST", "/api/v1/belege/uebernehmen",
                        body("altsys-inv-1005", "RE-25-1005", "2025-02-01"), 201);
  EXPECT_EQ(taken["naechsteNummer"], 1006);
  EXPECT_TRUE(taken["abgeschlossen"].get<bool>());
  EXPECT_EQ(store_->auditFor("altsys-inv-1005").back().action, "aus Vorsystem übernommen");
  // 1001 lies below the counter, so taking it over must leave the next number at 1006.
  callJson("POST", "/api/v1/belege/uebernehmen",
           body("altsys-inv-1001", "RE-25-1001", "2025-02-01"), 201);
  EXPECT_EQ(store_->company().nextNumbers.at("invoice"), 1006);

  // The third case repeats both id and number, and the answer is the one for the id; the fourth
  // has a new id and fails on the number alone. A capital letter in the system part makes the id
  // invalid. The last case is dated within the period closed up to 31.12.2024.
  struct Case {
    Json body;
    int status;
    std::string text;
  } cases[] = {
      {Json::object(), 400, "daten fehlt"},
      {body("Altsys-inv-1", "RE-25-1", "2025-02-01"), 400,
       "Kennung muss <system>-inv-<nr> lauten (z. B. sevdesk-inv-123)"},
      {body("altsys-inv-1005", "RE-25-1005", "2025-02-01"), 409, "Beleg ist schon übernommen"},
      {body("altsys-inv-2", "RE-25-1005", "2025-02-01"), 409,
       "Nummer RE-25-1005 ist schon vergeben"},
      {body("altsys-inv-3", "RE-24-0003", "2024-06-01"), 409,
       "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Ein übernommener Beleg mit Datum "
       "01.06.2024 ist nicht mehr möglich."},
  };
  for (const auto& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      Json r = callJson("POST", "/api/v1/belege/uebernehmen", c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.body.dump();
    });
  }
  // The number 1009 would be new and valid, so the role is what stops it. The text speaks of
  // company settings, not of documents.
  signInAs(Role::staff);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/belege/uebernehmen",
                      body("altsys-inv-9", "RE-25-1009", "2025-02-01"), 409);
    EXPECT_EQ(r["fehler"], "Keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter).");
  });
}

TEST_F(ApiRoutesDocuments, AttachmentsAndPdf) {
  const std::string bytes = "%PDF-1.4 kleiner Anhang";
  // The file name is made harmless for use as a single name: each slash becomes an underscore and
  // the two leading dots become one, while the inner dots stay.
  Json body{{"base64", base64Encode(bytes)}, {"name", "../../etc/passwd"}};
  Json added = callJson("POST", "/api/v1/belege/doc-draft/anhang", body, 201);
  EXPECT_EQ(added["name"], "__.._etc_passwd");
  // The size is that of the decoded bytes, not of the longer base64 text.
  EXPECT_EQ(added["groesse"], bytes.size());
  EXPECT_FIRM_UNCHANGED(*this, {
    EXPECT_EQ(callJson("POST", "/api/v1/belege/doc-draft/anhang", body, 409)["fehler"],
              "Gleicher Anhang ist schon da");
    EXPECT_EQ(
        callJson("POST", "/api/v1/belege/doc-draft/anhang", Json{{"base64", "a b"}}, 400)["fehler"],
        "Ungültiges Base64");
  });
  // One more byte under the same name is accepted, so a duplicate is recognised by its content and
  // not by its name.
  body["base64"] = base64Encode(bytes + "!");
  callJson("POST", "/api/v1/belege/doc-draft/anhang", body, 201);

  // The draft has no number yet but must give a PDF just like the final document.
  for (const char* key : {"doc-draft", "doc-final"}) {
    auto r = call("GET", std::string("/api/v1/belege/") + key + "/pdf");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/pdf");
    EXPECT_TRUE(r.body.starts_with("%PDF-"));
    std::ofstream(testOutDir("api") / (std::string("beleg-") + key + ".pdf"), std::ios::binary)
        << r.body;
  }
}

// ---- backup ----

TEST_F(ApiRoutesBackup, ReadsAndChangesTheBackupSettings) {
  Json fresh = callJson("GET", "/api/v1/sicherung", nullptr, 200);
  EXPECT_EQ(fresh.dump(),
            (Json{{"aktiv", true}, {"ordner", ""}, {"letzte", ""}, {"datei", ""}, {"fehler", ""}})
                .dump());
  // The answer to a change holds the two settings only, without the state of the last backup.
  EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", Json{{"aktiv", false}}, 200).dump(),
            (Json{{"aktiv", false}, {"ordner", ""}}).dump());
  // The text "true" is no boolean and doesn't switch the backup on.
  EXPECT_FALSE(callJson("PUT", "/api/v1/sicherung", Json{{"aktiv", "true"}}, 200)["aktiv"]);
  const std::string folder = dir_.string();
  EXPECT_EQ(
      callJson("PUT", "/api/v1/sicherung", Json{{"ordner", " " + folder + " "}}, 200)["ordner"],
      folder);
  // A null body changes nothing and answers with the current settings.
  EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", nullptr, 200)["ordner"], folder);
  reopen();
  EXPECT_EQ(store_->ui.backupDir, folder);
  // The first body also has a valid aktiv, which must not be stored when the folder is refused.
  EXPECT_FIRM_UNCHANGED(*this, {
    EXPECT_EQ(callJson("PUT", "/api/v1/sicherung",
                       Json{{"ordner", folder + "/fehlt"}, {"aktiv", true}}, 400)["fehler"],
              "Ordner " + folder + "/fehlt gibt es nicht");
    EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", Json{{"ordner", "relativ"}}, 400)["fehler"],
              "Ordner muss ein vollständiger Pfad sein");
  });
  // Blanks are cut first, so this counts as an empty folder, which is allowed and clears the
  // setting.
  EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", Json{{"ordner", "   "}}, 200)["ordner"], "");
  signInAs(Role::staff);
  EXPECT_EQ(callJson("PUT", "/api/v1/sicherung", Json{{"aktiv", true}}, 403)["fehler"],
            "Keine Berechtigung für Einstellungen.");
}

}  // namespace
}  // namespace korvane::testing
