#pragma once

// German bank codes to the banks' FinTS PIN/TAN addresses, read from the
// institute list the banking industry sends to registered FinTS products.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/json.h"

namespace korvane {

struct FintsInstitute {
  std::string blz;
  std::string name;
  std::string city;
  std::string bic;
  std::string url;

  std::string label() const;
  friend bool operator==(const FintsInstitute&, const FintsInstitute&) = default;
};

class FintsDirectory {
 public:
  // In file order; `find` by bank code.
  std::vector<FintsInstitute> institutes;
  std::string imported;

  std::size_t length() const { return institutes.size(); }
  bool isEmpty() const { return institutes.empty(); }
  const FintsInstitute* find(const std::string& blz) const;
  // The entry of the bank code in a bank code or German IBAN.
  const FintsInstitute* lookup(std::string_view text) const;

  // Format errors with German messages; the stored directory stays.
  static FintsDirectory parseCsv(std::string_view bytes);
  Json toJson() const;
  // Throws on a broken form (the loader then takes the empty directory).
  static FintsDirectory fromJson(const Json& object);

  // The directory of this program run, read from the file once.
  static const FintsDirectory& load();
  static void save(const FintsDirectory& directory);
  static void clear();
  static const FintsDirectory& empty();
  // Forgets the loaded directory (tests, a new data folder).
  static void _unload();

  void add(FintsInstitute institute);

 private:
  // Code to position in `institutes`: a tree, so that codes in any order
  // read in O(n log n) (a sorted vector took quadratic time for falling codes).
  std::map<std::string, std::size_t, std::less<>> index_;
};

std::optional<std::string> bankCodeFrom(std::string_view text);
bool isSecureBankUrl(std::string_view text);
// One line of the institute list cut at semicolons, as the bank files are.
std::vector<std::string> _split(std::string_view line);

}  // namespace korvane
