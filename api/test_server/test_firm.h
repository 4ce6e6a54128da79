#pragma once

// The small firm that the API tests and the test server open: one
// customer, one article, the draft quote "doc-draft", the finalised invoice
// "doc-final", books locked until 2024-12-31.

#include <filesystem>
#include <memory>
#include <string>

#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"

namespace korvane::testing {

struct TestFirm {
  static constexpr const char* kContact = "kontakt-1";
  static constexpr const char* kArticle = "artikel-1";
  static constexpr const char* kDraft = "doc-draft";
  static constexpr const char* kFinal = "doc-final";

  // Writes the firm into a fresh database at `path`.
  static void create(Store& store) {
    CompanySettings& firm = store.company();
    firm.name = "Muster Bau GmbH";
    firm.street = "Werkstr. 3";
    firm.postcode = "50667";
    firm.city = "Köln";
    firm.taxNumber = "214/5678/0123";
    store.saveCompany();

    ContactRecord c;
    c.id = kContact;
    c.name = "Bauherr Schmidt";
    c.street = "Hauptstr. 1";
    c.postcode = "10115";
    c.city = "Berlin";
    c.email = "schmidt@example.de";
    store.saveContact(c);

    Article a;
    a.id = kArticle;
    a.number = "A-100";
    a.name = "Fliesen legen";
    a.description = "je Quadratmeter";
    a.unitCode = "MTK";
    a.price = Decimal::parse("42.50");
    store.saveArticle(a);

    SalesDoc draft;
    draft.id = kDraft;
    draft.type = DocType::offer;
    draft.date = LocalDateTime(Date{2025, 3, 3});
    draft.subject = "Angebot Badsanierung";
    fillBuyer(draft, c);
    draft.lines.push_back(line("Fliesen legen", "12", "42.50"));
    store.saveDoc(draft, "angelegt");

    SalesDoc invoice;
    invoice.id = kFinal;
    invoice.type = DocType::invoice;
    invoice.date = LocalDateTime(Date{2025, 3, 10});
    invoice.subject = "Rechnung Badsanierung";
    fillBuyer(invoice, c);
    invoice.lines.push_back(line("Fliesen legen", "10", "42.50"));
    store.saveDoc(invoice, "angelegt");
    store.finalizeDoc(*store.doc(std::string(kFinal)));

    store.lockUntil(LocalDateTime(Date{2024, 12, 31}));
  }

  static std::unique_ptr<Store> open(const std::filesystem::path& path,
                                     std::shared_ptr<mervask::MervaskDatabase>& db) {
    static mervask::DatabaseFactoryIo factory;
    db = factory.openDatabase(path.string());
    return Store::_load(db);
  }

 private:
  static void fillBuyer(SalesDoc& d, const ContactRecord& c) {
    d.contactId = c.id;
    d.buyerName = c.name;
    d.buyerStreet = c.street;
    d.buyerPostcode = c.postcode;
    d.buyerCity = c.city;
  }
  static DocLine line(const char* name, const char* quantity, const char* price) {
    DocLine l;
    l.name = name;
    l.quantity = Decimal::parse(quantity);
    l.price = Decimal::parse(price);
    return l;
  }
};

}  // namespace korvane::testing
