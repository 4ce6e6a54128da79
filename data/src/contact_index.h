#pragma once

// What a contact save needs to know of all the other contacts, kept up to
// date by the save itself, so that saving costs the same for 1,000 contacts
// as for 100,000: the customer and supplier numbers in use, who holds which
// personal account, the lowest free account of each range, who still lacks
// an account, and the contacts by role and lower-cased name (the list's
// order and the duplicate test of the local API).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/src/model/contact_record.h"

namespace korvane {

class ContactIndex {
 public:
  // What the index keeps of one contact.
  struct Entry {
    ContactRole role = ContactRole::customer;
    std::string lowerName;
    std::optional<std::int64_t> number;  // the number as an integer
    std::string debtorAccount;
    std::string creditorAccount;
  };

  void add(const ContactRecord& contact);
  // Forgets the contact of that id; nothing when there is none.
  void remove(const std::string& id);
  const Entry* entry(const std::string& id) const;
  std::size_t size() const { return entries_.size(); }

  // The next customer or supplier number of the role: the highest number of
  // 10000–69999 (customers and both) or 70000–129999 (suppliers) plus one,
  // or the range's first.
  std::string nextNumber(ContactRole role) const;
  // A contact other than `except` that holds the account as its debtor or
  // creditor account.
  const std::string* accountHolder(const std::string& account, const std::string& except) const;
  // Whether a contact other than `except` lacks a personal account of its role.
  bool othersLackAccounts(const std::string& except) const;
  // Gives the contact the accounts of its role that it lacks, as the full
  // assignment over all contacts would when it is the only one lacking any:
  // its own number when that is free and in the range, else the lowest free
  // number. StateError "Keine freie Kontonummer zwischen …" when a range is
  // full. The contact must not be in the index.
  void assignAccounts(ContactRecord& contact);
  // The identifier of a contact of that role whose lower-cased name is that.
  const std::string* named(ContactRole role, const std::string& lowerName) const;

 private:
  bool used(const std::string& account) const { return accounts_.count(account) > 0; }
  // The lowest number of the range that neither the index nor `alsoTaken` holds.
  std::string lowestFree(bool debtor, const std::vector<std::string>& alsoTaken);

  std::unordered_map<std::string, Entry> entries_;
  std::multiset<std::int64_t> numbers_;
  std::multimap<std::string, std::string> accounts_;  // account to contact id
  std::unordered_set<std::string> lacking_;           // ids lacking an account of their role
  std::multimap<std::pair<ContactRole, std::string>, std::string> names_;
  // Every number of the range below these is taken.
  std::int64_t debtorFloor_ = 0, creditorFloor_ = 0;
};

}  // namespace korvane
