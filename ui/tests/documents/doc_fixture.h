#pragma once

// A firm with complete settings in a test database, its repository in a view
// context, the notices the screens show, and documents as a user would leave
// them: for the view-model tests of the document screens.

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/src/store.h"
#include "ui/tests/support_store.h"

namespace korvane::testing {

// Complete enough to finalise: name, address, VAT id, phone, e-mail, bank.
inline CompanySettings completeFirm() {
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  firm.street = "Werkstraße 4";
  firm.postcode = "50667";
  firm.city = "Köln";
  firm.vatId = "DE123456789";
  firm.phone = "0221 123456";
  firm.email = "info@musterbau.de";
  firm.contactName = "Erika Muster";
  firm.bankAccounts.push_back({.iban = "DE02120300000000202051", .bic = "BYLADEM1001"});
  return firm;
}

// The notices of one context, in order: text and whether in the error style,
// and the details behind each.
class Notices {
 public:
  explicit Notices(ui::StoreContext& context) {
    QObject::connect(&context, &ui::StoreContext::toastRequested, &context,
                     [this](const QString& text, bool error, const QString& more) {
                       list.emplace_back(text.toStdString(), error);
                       details.push_back(more.toStdString());
                     });
  }
  std::string last() const { return list.empty() ? std::string() : list.back().first; }
  bool lastIsError() const { return !list.empty() && list.back().second; }
  std::string lastDetails() const { return details.empty() ? std::string() : details.back(); }
  std::vector<std::pair<std::string, bool>> list;
  std::vector<std::string> details;
};

class DocScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    repo =
        std::make_unique<TestRepository>(std::string(info->test_suite_name()) + "-" + info->name());
    repo->put("settings", "company", firm().toJson());
    context = repo->context();
    notices = std::make_unique<Notices>(*context);
  }
  virtual CompanySettings firm() const { return completeFirm(); }
  Store& store() { return *context->store(); }

  // A customer the documents can go to.
  ContactRecord& customer(const std::string& name = "Bauherr Meier") {
    ContactRecord c;
    c.name = name;
    c.street = "Gartenweg 3";
    c.postcode = "50733";
    c.city = "Köln";
    c.email = "meier@example.de";
    return store().saveContact(c);
  }
  // A stored draft of the type with one line of 10 × 50 € net.
  SalesDoc& draft(DocType type = DocType::invoice, const std::string& buyer = "Bauherr Meier") {
    SalesDoc d{.type = type};
    d.buyerName = buyer;
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.subject = "Badsanierung";
    d.lines.push_back(DocLine{.name = "Fliesenarbeiten", .quantity = 10, .price = 50});
    return store().saveDoc(d);
  }
  // The same, finalised with its number.
  SalesDoc& finalised(DocType type = DocType::invoice) {
    SalesDoc copy = draft(type);
    return store().finalizeDoc(copy);
  }
  // The cached document equals the stored record.
  ::testing::AssertionResult cacheEqualsStored(const std::string& id) {
    const SalesDoc* cached = store().doc(id);
    auto stored = store()._read("documents", id);
    if (!cached && !stored) return ::testing::AssertionSuccess();
    if (!cached || !stored) return ::testing::AssertionFailure() << "only one of them exists";
    if (*cached == SalesDoc::fromJson(*stored)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "cached " << cached->toJson().dump() << "\nstored " << stored->dump();
  }

  std::unique_ptr<TestRepository> repo;
  std::unique_ptr<ui::StoreContext> context;
  std::unique_ptr<Notices> notices;
};

}  // namespace korvane::testing
