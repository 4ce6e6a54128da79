/*
 * Holds the list of banks that offer FinTS, found by their eight-digit code. parseCsv builds a
 * directory from an imported list, save() stores it as JSON and makes it the current one, and
 * load() reads it back on first use. The current directory is one object per process behind
 * loaded(); save(), clear() and _unload() replace or drop it, so a reference from load() lasts
 * only until the next of these calls. Both ways in, CSV and JSON, drop entries whose address
 * isSecureBankUrl refuses.
 */
#include "bank/src/bank_directory.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "bank/src/bank_directory_store_io.h"
#include "core/src/bank/bank.h"
#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/core/config.h"

namespace korvane {
namespace {

// Compares with '0' to '9' directly, so the locale has no say in what counts as a digit.
bool allDigits(std::string_view s, std::size_t n) {
  return s.size() == n &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lets codes and IBANs be typed in groups. The cast matters because isspace is undefined for
// negative char values, which bytes of umlauts can be.
std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Makes headings comparable: runs of white space, line breaks included, shrink to one blank and
// letters become small. A blank is written only once another character follows, so blanks at
// either end vanish; " PIN/TAN-Zugang  URL " becomes "pin/tan-zugang url".
std::string headerCell(std::string_view cell) {
  std::string out;
  bool blank = false;
  for (char c : cell) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Null means not read yet, which differs from an empty directory that has been loaded.
std::unique_ptr<FintsDirectory>& loaded() {
  static std::unique_ptr<FintsDirectory> directory;
  return directory;
}

}  // namespace

std::string FintsInstitute::label() const { return city.empty() ? name : name + ", " + city; }

// The index holds positions, not pointers, so it stays right when a directory is copied. The
// returned pointer leads into the list itself and must not be kept across an add().
const FintsInstitute* FintsDirectory::find(const std::string& blz) const {
  const auto it = index_.find(blz);
  return it == index_.end() ? nullptr : &institutes[it->second];
}

const FintsInstitute* FintsDirectory::lookup(std::string_view text) const {
  const auto code = bankCodeFrom(text);
  return code ? find(*code) : nullptr;
}

void FintsDirectory::add(FintsInstitute institute) {
  // The size before the push is the position the new entry will get: with three entries, a new
  // code is noted as 3. Note and push must therefore stay together.
  const auto [it, added] = index_.try_emplace(institute.blz, institutes.size());
  if (!added) {
    institutes[it->second] = std::move(institute);  // a repeated code replaces the value
    return;
  }
  institutes.push_back(std::move(institute));
}

// Accepts a bare code or a German IBAN, which has DE, two check digits, eight digits of bank code
// and ten of account number, 22 in all. DE00 1234 5678 0000 0000 00 gives "12345678". The check
// digits are not verified, and other text gives no value.
std::optional<std::string> bankCodeFrom(std::string_view text) {
  std::string s = withoutBlanks(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (allDigits(s, 8)) return s;
  if (s.size() == 22 && s.starts_with("DE") && allDigits(std::string_view(s).substr(2), 20))
    return s.substr(4, 8);
  return std::nullopt;
}

// Refuses user information as well, since a name before the "@" can make an address look like
// another host's. Text that does not parse counts as a no and does not reach the caller as an
// exception.
bool isSecureBankUrl(std::string_view text) {
  try {
    const auto a = fints::WebAddress::parse(trimSpace(text));
    return a.scheme == "https" && a.host && !a.host->empty() && !a.userInfo;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<std::string> _split(std::string_view line) { return BankImporter::_split(line, ';'); }

FintsDirectory FintsDirectory::parseCsv(std::string_view bytes) {
  std::string text = BankImporter::_decode(bytes);
  // A byte order mark left in place would stick to the first heading, which would then no longer
  // equal "blz".
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  const auto lines = csvLines(text);
  if (lines.empty()) throw FormatError("Die Datei ist leer.");
  std::vector<std::string> header = _split(lines.front().second);
  for (auto& cell : header) cell = headerCell(cell);
  // The first matching heading wins; no match gives no value, which cell() below reads as an empty
  // text.
  const auto column = [&](auto matches) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (matches(header[i])) return i;
    return std::nullopt;
  };
  const auto blz = column([](const std::string& h) { return h == "blz" || h == "bankleitzahl"; });
  const auto url = column([](const std::string& h) {
    return h.find("pin/tan") != std::string::npos && h.find("url") != std::string::npos;
  });
  const auto name = column([](const std::string& h) { return h == "institut" || h == "name"; });
  const auto city = column([](const std::string& h) { return h == "ort"; });
  const auto bic = column([](const std::string& h) { return h == "bic"; });
  // City and BIC may be missing and then stay empty; without the other three no entry can be
  // built.
  if (!blz || !url || !name)
    throw FormatError(
        "Das ist keine FinTS-Bankenliste: Spalten „BLZ“, „Institut“ und „PIN/TAN-Zugang URL“ "
        "fehlen.");
  FintsDirectory out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto cells = _split(lines[i].second);
    // Rows may be shorter than the header, so a cell beyond their end reads as empty.
    const auto cell = [&](std::optional<std::size_t> c) {
      return c && *c < cells.size() ? std::string(trimSpace(cells[*c])) : std::string();
    };
    const std::string code = withoutBlanks(cell(blz));
    const std::string address = cell(url);
    // Unusable rows are skipped without failing the import. A code that is already listed is
    // skipped too, so its first usable row wins, whereas add() alone would let the last one
    // replace it.
    if (!allDigits(code, 8) || !isSecureBankUrl(address) || out.find(code)) continue;
    out.add({code, cell(name), cell(city), cell(bic), address});
  }
  if (out.isEmpty())
    throw FormatError("Die Liste enthält keine Bank mit FinTS-Adresse (https://).");
  out.imported = LocalDateTime::now().toIso();
  return out;
}

Json FintsDirectory::toJson() const {
  Json urls = Json::array();
  Json entries = Json::array();
  std::map<std::string, std::size_t> seen;
  for (const auto& i : institutes) {
    // Each address is stored once and entries refer to it by number. The size before the insertion
    // is the next free number: addresses A, B, A give the numbers 0, 1, 0 and the list A, B.
    auto [it, added] = seen.emplace(i.url, seen.size());
    if (added) urls.push_back(i.url);
    entries.push_back(Json::array({i.blz, i.name, i.city, i.bic, it->second}));
  }
  Json out = Json::object();
  out["imported"] = imported;
  out["institutes"] = std::move(entries);
  out["urls"] = std::move(urls);
  return out;
}

FintsDirectory FintsDirectory::fromJson(const Json& object) {
  // Values that are no strings are taken as their JSON text, so a code stored as the number
  // 12345678 still reads as "12345678".
  const auto text = [](const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  std::vector<std::string> urls;
  if (object.contains("urls"))
    for (const auto& u : object.at("urls")) urls.push_back(text(u));
  FintsDirectory out;
  if (object.contains("institutes")) {
    for (const auto& e : object.at("institutes")) {
      // The index is a whole number within the list; 1e300 or 2.5 is damage, not a cast.
      if (!e.is_array() || e.size() < 5) throw FormatError("Bankenliste beschädigt");
      const Json& at = e[4];
      // The type is checked first, then the sign, then the range, so that the conversion to
      // unsigned sees no negative number. With two addresses, 0 and 1 pass and 2 is refused.
      if (!at.is_number_integer() || (!at.is_number_unsigned() && at.get<std::int64_t>() < 0) ||
          at.get<std::uint64_t>() >= urls.size())
        throw FormatError("Bankenliste beschädigt: Adressnummer außerhalb des Wertebereichs");
      const std::string& address = urls[static_cast<std::size_t>(at.get<std::uint64_t>())];
      // The stored address is checked again as on import; a refused one costs its entry, not the
      // whole list.
      if (!isSecureBankUrl(address)) continue;
      out.add({text(e[0]), text(e[1]), text(e[2]), text(e[3]), address});
    }
  }
  if (object.contains("imported") && object.at("imported").is_string())
    out.imported = object.at("imported").get<std::string>();
  return out;
}

const FintsDirectory& FintsDirectory::empty() {
  static const FintsDirectory none;
  return none;
}

const FintsDirectory& FintsDirectory::load() {
  auto& d = loaded();
  if (d) return *d;
  // The empty directory is set before reading, so missing or damaged data is not read again at
  // every call.
  d = std::make_unique<FintsDirectory>();
  try {
    if (const auto text = readDirectory()) {
      const Json j = Json::parse(*text);
      if (j.is_object()) *d = fromJson(j);
    }
  } catch (const std::exception&) {
    // A damaged file: the user imports the list again.
    *d = FintsDirectory();
  }
  return *d;
}

void FintsDirectory::save(const FintsDirectory& directory) {
  // Written first: if that throws, memory keeps the former directory. The copy below is complete
  // before the old object goes, so load()'s own result may be passed in.
  writeDirectory(directory.toJson().dump());
  loaded() = std::make_unique<FintsDirectory>(directory);
}

void FintsDirectory::clear() {
  writeDirectory(std::nullopt);
  // An empty directory and not null, so the next load() answers from memory.
  loaded() = std::make_unique<FintsDirectory>();
}

// Leaves the stored data alone; the next load() reads it afresh.
void FintsDirectory::_unload() { loaded().reset(); }

}  // namespace korvane
