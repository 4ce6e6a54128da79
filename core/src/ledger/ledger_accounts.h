#pragma once

// The chart built from the standard accounts, the firm's own and the
// contacts' personal accounts, and the consultant's account lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/model/ledger_accounts_record.h"

namespace korvane {

struct CompanySettings;
struct ContactRecord;

// SKR04 exactly when the chart's name is "SKR04"; SKR03 for every other name.
inline bool isSkr04(std::string_view chart) { return chart == "SKR04"; }

// The value of a number text that is an integer (sign and up to 18 digits),
// else none.
std::optional<std::int64_t> accountInteger(std::string_view number);
// Trimmed; an integer padded with zeros to four digits (27 gives 0027,
// 10000 stays 10000); any other text only trimmed.
std::string normalizeAccountNumber(std::string_view text);
// The kind by the number ranges of the chart; personal ranges first (10000
// to 69999 debtor, 70000 to 99999 creditor), a number that is no integer is
// an expense account.
AccountKind accountKindOf(std::string_view number, std::string_view chart);
// A new list of the built-in accounts of the chart, each of source standard.
std::vector<LedgerAccount> standardAccounts(std::string_view chart);

// The chart a firm works with: standard accounts, overwritten by the firm's
// own accounts, overwritten by the contacts' personal accounts. A value
// built on demand; nothing of it is stored.
class AccountChart {
 public:
  // Without personal accounts.
  AccountChart(std::string chart, const std::vector<LedgerAccount>& ownAccounts);
  // `contacts`: any range of ContactRecord, in list order.
  template <class Contacts>
  AccountChart(std::string chart, const std::vector<LedgerAccount>& ownAccounts,
               const Contacts& contacts)
      : AccountChart(std::move(chart), ownAccounts) {
    for (const ContactRecord& c : contacts) addPersonal(c);
  }
  // The firm's chart name and own accounts from its settings.
  static AccountChart of(const CompanySettings& settings);
  template <class Contacts>
  static AccountChart of(const CompanySettings& settings, const Contacts& contacts) {
    AccountChart chart = of(settings);
    for (const ContactRecord& c : contacts) chart.addPersonal(c);
    return chart;
  }

  // "SKR03" or "SKR04" as the settings name it.
  const std::string& chart() const { return chart_; }
  // The account stored under the normalised number, or none.
  const LedgerAccount* operator[](std::string_view number) const;
  // The account, or a transient one named "(Konto <number>)" of the kind the
  // number ranges give; the transient account is not added.
  LedgerAccount resolve(std::string_view number) const;
  // Every account ascending by the integer value of its number (0 for a
  // number that is no integer).
  std::vector<LedgerAccount> all() const;
  std::size_t size() const { return accounts_.size(); }

 private:
  void put(std::string key, LedgerAccount account);
  void addPersonal(const ContactRecord& contact);

  std::string chart_;
  std::vector<LedgerAccount> accounts_;  // in insertion order
  std::unordered_map<std::string, std::size_t> index_;
};

// ---- The tax consultant's account list and the personal accounts ----

// Accounts read from the consultant's list.
struct AccountImport {
  std::vector<LedgerAccount> accounts;  // in file order, each of source advisor
  // One message per rejected line, or why nothing was read.
  std::vector<std::string> skipped;
  // "DATEV Kontenbeschriftungen", "Liste", "DATEV" (another data category)
  // or empty for an empty file.
  std::string format;
};

// A DATEV file of account labels (data category 20) or a list of number and
// name, UTF-8 or Latin-1; never fails on content. Personal accounts are not
// taken over.
AccountImport parseAccountList(std::string_view bytes, std::string_view chart);
// Adds the new accounts and takes over the consultant's names of existing
// ones; kind, function, rate and the active flag of an own account stay.
// Sorted by number afterwards. Gives (added, renamed).
std::pair<std::size_t, std::size_t> mergeAccounts(std::vector<LedgerAccount>& own,
                                                  const std::vector<LedgerAccount>& imported);
// Gives every contact without a personal account of its role one: first a
// contact's own number where it is free and in the range, then the lowest
// free number. The collective accounts 69999 and 99999 are never handed out.
// Gives the changed contacts, each once (pointers into `contacts`).
// StateError "Keine freie Kontonummer zwischen …" when a range is full; the
// contacts changed until then keep their numbers.
std::vector<ContactRecord*> assignPersonalAccounts(std::vector<ContactRecord>& contacts);
// The numbers that more than one contact carries, in the order first met.
std::vector<std::pair<std::string, std::vector<const ContactRecord*>>> duplicatePersonalAccounts(
    const std::vector<ContactRecord>& contacts);
// One line's fields: double quotes group and "" inside them is one quote;
// fields are not trimmed and an empty line is one empty field.
std::vector<std::string> _splitCsv(std::string_view line, char separator);
// The lines of a consultant's list that are not blank: UTF-8, else Latin-1,
// without a byte-order mark.
std::vector<std::string> _listLines(std::string_view bytes);

// The accounts the closing proposals book on (SKR03 / SKR04).
struct ClosingAccounts {
  explicit ClosingAccounts(std::string_view chart);
  std::string wipChange;        // 8970 / 4815
  std::string wipInventory;     // 7080 / 1080
  std::string depreciation;     // 4830 / 6220
  std::string depreciationGwg;  // 4855 / 6260: low-value assets
  std::string asset;            // 0420 / 0650: when the asset names none
  std::string assetGwg;         // 0480 / 0670
  std::string advances;         // 1710 / 3250: advance payments received
  std::string revenue;          // 8400 / 4400: at 19 %
};

}  // namespace korvane
