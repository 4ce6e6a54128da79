/*
 * Supplies the account data the ledger works with: two built-in charts, rules that derive an
 * account's kind from its number, an advisor's account list read from text, and debtor and
 * creditor numbers for contacts. An AccountChart is filled in layers, first the standard table,
 * then the company's own accounts, then personal accounts of contacts, and a later entry replaces
 * an earlier one with the same number. Lookups and the list import both go through
 * normalizeAccountNumber, so differently padded spellings of a number meet in one key. Imported
 * accounts take kind, function and tax rate from the standard table where it knows the number, and
 * mergeAccounts then folds them into the own accounts. Assigning personal numbers changes the
 * contacts in place and hands back pointers to those changed.
 */
#include "core/src/ledger/ledger_accounts.h"

#include <algorithm>
#include <set>

#include "core/src/base/errors.h"
#include "core/src/base/json_lenient.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"

namespace korvane {

namespace {

// One row of a built-in chart. The texts are views of string literals, which live as long as the
// program, so the tables can be constexpr; accountsOf turns the rows into owning LedgerAccount
// values.
struct StandardAccount {
  std::string_view number;
  std::string_view name;
  AccountKind kind;
  AccountFunction function;
  std::string_view vatRate;  // empty: no automatic rate
};

// The built-in charts. Beside the accounts of the two standard charts each
// has a revenue account of the zero rate for photovoltaic systems, the cash
// discount accounts at 7 % and without automatic VAT beside the 19 % ones
// (a discount corrects the VAT of the rate it reduces), and the collective
// personal accounts of parties without a contact.
constexpr std::array<StandardAccount, 91> kSkr03{{
    {"0027", "EDV-Software", AccountKind::asset, AccountFunction::none, ""},
    {"0210", "Maschinen", AccountKind::asset, AccountFunction::none, ""},
    {"0320", "Pkw", AccountKind::asset, AccountFunction::none, ""},
    {"0350", "Lkw", AccountKind::asset, AccountFunction::none, ""},
    {"0400", "Betriebsausstattung", AccountKind::asset, AccountFunction::none, ""},
    {"0420", "Büroeinrichtung", AccountKind::asset, AccountFunction::none, ""},
    {"0480", "Geringwertige Wirtschaftsgüter", AccountKind::asset, AccountFunction::none, ""},
    {"0485", "Wirtschaftsgüter (Sammelposten)", AccountKind::asset, AccountFunction::none, ""},
    {"0630", "Verbindlichkeiten gegenüber Kreditinstituten", AccountKind::liability,
     AccountFunction::none, ""},
    {"0800", "Gezeichnetes Kapital", AccountKind::equity, AccountFunction::none, ""},
    {"0860", "Gewinnvortrag vor Verwendung", AccountKind::equity, AccountFunction::none, ""},
    {"0868", "Verlustvortrag vor Verwendung", AccountKind::equity, AccountFunction::none, ""},
    {"0970", "Sonstige Rückstellungen", AccountKind::liability, AccountFunction::none, ""},
    {"0977", "Rückstellungen für Abschluss- und Prüfungskosten", AccountKind::liability,
     AccountFunction::none, ""},
    {"0980", "Aktive Rechnungsabgrenzung", AccountKind::asset, AccountFunction::none, ""},
    {"0990", "Passive Rechnungsabgrenzung", AccountKind::liability, AccountFunction::none, ""},
    {"1000", "Kasse", AccountKind::asset, AccountFunction::cash, ""},
    {"1200", "Bank", AccountKind::asset, AccountFunction::bank, ""},
    {"1360", "Geldtransit", AccountKind::asset, AccountFunction::transit, ""},
    {"1400", "Forderungen aus Lieferungen und Leistungen", AccountKind::asset,
     AccountFunction::receivables, ""},
    {"1500", "Sonstige Vermögensgegenstände", AccountKind::asset, AccountFunction::none, ""},
    {"1570", "Abziehbare Vorsteuer", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1571", "Abziehbare Vorsteuer 7 %", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1576", "Abziehbare Vorsteuer 19 %", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1577", "Abziehbare Vorsteuer nach § 13b UStG 19 %", AccountKind::asset,
     AccountFunction::inputVat, ""},
    {"1600", "Verbindlichkeiten aus Lieferungen und Leistungen", AccountKind::liability,
     AccountFunction::payables, ""},
    {"1700", "Sonstige Verbindlichkeiten", AccountKind::liability, AccountFunction::none, ""},
    {"1710", "Erhaltene Anzahlungen auf Bestellungen", AccountKind::liability,
     AccountFunction::advancesReceived, ""},
    {"1740", "Verbindlichkeiten aus Lohn und Gehalt", AccountKind::liability, AccountFunction::none,
     ""},
    {"1741", "Verbindlichkeiten aus Lohn- und Kirchensteuer", AccountKind::liability,
     AccountFunction::none, ""},
    {"1742", "Verbindlichkeiten im Rahmen der sozialen Sicherheit", AccountKind::liability,
     AccountFunction::none, ""},
    {"1770", "Umsatzsteuer", AccountKind::liability, AccountFunction::outputVat, ""},
    {"1771", "Umsatzsteuer 7 %", AccountKind::liability, AccountFunction::outputVat, ""},
    {"1776", "Umsatzsteuer 19 %", AccountKind::liability, AccountFunction::outputVat, ""},
    {"1780", "Umsatzsteuer-Vorauszahlungen", AccountKind::liability, AccountFunction::vatPrepayment,
     ""},
    {"1787", "Umsatzsteuer nach § 13b UStG 19 %", AccountKind::liability,
     AccountFunction::outputVat, ""},
    {"1800", "Privatentnahmen", AccountKind::equity, AccountFunction::privateAccount, ""},
    {"1890", "Privateinlagen", AccountKind::equity, AccountFunction::privateAccount, ""},
    {"2100", "Zinsen und ähnliche Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"2200", "Körperschaftsteuer", AccountKind::expense, AccountFunction::none, ""},
    {"2400", "Forderungsverluste", AccountKind::expense, AccountFunction::badDebt, ""},
    {"3100", "Fremdleistungen", AccountKind::expense, AccountFunction::none, ""},
    {"3400", "Wareneingang 19 % Vorsteuer", AccountKind::expense, AccountFunction::none, "19"},
    {"3730", "Erhaltene Skonti", AccountKind::expense, AccountFunction::discountReceived, ""},
    {"3731", "Erhaltene Skonti 7 % Vorsteuer", AccountKind::expense,
     AccountFunction::discountReceived, "7"},
    {"3735", "Erhaltene Skonti 19 % Vorsteuer", AccountKind::expense,
     AccountFunction::discountReceived, "19"},
    {"3980", "Bestand Waren", AccountKind::asset, AccountFunction::none, ""},
    {"4100", "Löhne und Gehälter", AccountKind::expense, AccountFunction::none, ""},
    {"4110", "Löhne", AccountKind::expense, AccountFunction::none, ""},
    {"4120", "Gehälter", AccountKind::expense, AccountFunction::none, ""},
    {"4127", "Geschäftsführergehälter", AccountKind::expense, AccountFunction::none, ""},
    {"4130", "Gesetzliche soziale Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"4210", "Miete", AccountKind::expense, AccountFunction::none, ""},
    {"4320", "Gewerbesteuer", AccountKind::expense, AccountFunction::none, ""},
    {"4360", "Versicherungen", AccountKind::expense, AccountFunction::none, ""},
    {"4380", "Beiträge", AccountKind::expense, AccountFunction::none, ""},
    {"4530", "Laufende Kfz-Betriebskosten", AccountKind::expense, AccountFunction::none, ""},
    {"4600", "Werbekosten", AccountKind::expense, AccountFunction::none, ""},
    {"4650", "Bewirtungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"4660", "Reisekosten Arbeitnehmer", AccountKind::expense, AccountFunction::none, ""},
    {"4830", "Abschreibungen auf Sachanlagen", AccountKind::expense, AccountFunction::none, ""},
    {"4855", "Sofortabschreibung geringwertiger Wirtschaftsgüter", AccountKind::expense,
     AccountFunction::none, ""},
    {"4900", "Sonstige betriebliche Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"4920", "Telefon", AccountKind::expense, AccountFunction::none, ""},
    {"4930", "Bürobedarf", AccountKind::expense, AccountFunction::none, ""},
    {"4950", "Rechts- und Beratungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"4955", "Buchführungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"4957", "Abschluss- und Prüfungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"4964", "Software und EDV", AccountKind::expense, AccountFunction::none, ""},
    {"4970", "Nebenkosten des Geldverkehrs", AccountKind::expense, AccountFunction::none, ""},
    {"4985", "Werkzeuge und Kleingeräte", AccountKind::expense, AccountFunction::none, ""},
    {"7080", "Unfertige Leistungen", AccountKind::asset, AccountFunction::workInProgress, ""},
    {"7090", "In Ausführung befindliche Bauaufträge", AccountKind::asset,
     AccountFunction::workInProgress, ""},
    {"8100", "Steuerfreie Umsätze § 4 Nr. 8 ff. UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"8120", "Steuerfreie Umsätze § 4 Nr. 1a UStG (Ausfuhr)", AccountKind::revenue,
     AccountFunction::none, ""},
    {"8125", "Steuerfreie innergemeinschaftliche Lieferungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"8195", "Erlöse als Kleinunternehmer § 19 UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"8290", "Erlöse 0 % USt (Photovoltaik, § 12 Abs. 3 UStG)", AccountKind::revenue,
     AccountFunction::none, ""},
    {"8300", "Erlöse 7 % USt", AccountKind::revenue, AccountFunction::none, "7"},
    {"8336", "Erlöse aus im anderen EU-Land steuerpflichtigen Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"8337", "Erlöse aus Leistungen nach § 13b UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"8338", "Erlöse aus im Drittland steuerbaren Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"8400", "Erlöse 19 % USt", AccountKind::revenue, AccountFunction::none, "19"},
    {"8650", "Mahngebühren (Vorgabe)", AccountKind::revenue, AccountFunction::none, ""},
    {"8730", "Gewährte Skonti", AccountKind::revenue, AccountFunction::discountGranted, ""},
    {"8731", "Gewährte Skonti 7 % USt", AccountKind::revenue, AccountFunction::discountGranted,
     "7"},
    {"8735", "Gewährte Skonti 19 % USt", AccountKind::revenue, AccountFunction::discountGranted,
     "19"},
    {"8970", "Bestandsveränderungen unfertige Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"9000", "Saldenvorträge, Sachkonten", AccountKind::statistical,
     AccountFunction::openingBalance, ""},
    {"69999", "Diverse Debitoren", AccountKind::debtor, AccountFunction::none, ""},
    {"99999", "Diverse Kreditoren", AccountKind::creditor, AccountFunction::none, ""},
}};

// The array size is written out and has to be kept in step with the rows: one row too many does
// not compile, while a size larger than the rows compiles and leaves value-initialised entries
// with an empty number at the end. The same number can mean different things in the two tables:
// 1200 is the bank in the first and receivables here.
constexpr std::array<StandardAccount, 92> kSkr04{{
    {"0135", "EDV-Software", AccountKind::asset, AccountFunction::none, ""},
    {"0440", "Maschinen", AccountKind::asset, AccountFunction::none, ""},
    {"0500", "Andere Anlagen, Betriebs- und Geschäftsausstattung", AccountKind::asset,
     AccountFunction::none, ""},
    {"0520", "Pkw", AccountKind::asset, AccountFunction::none, ""},
    {"0540", "Lkw", AccountKind::asset, AccountFunction::none, ""},
    {"0650", "Büroeinrichtung", AccountKind::asset, AccountFunction::none, ""},
    {"0670", "Geringwertige Wirtschaftsgüter", AccountKind::asset, AccountFunction::none, ""},
    {"0675", "Wirtschaftsgüter (Sammelposten)", AccountKind::asset, AccountFunction::none, ""},
    {"1080", "Unfertige Leistungen", AccountKind::asset, AccountFunction::workInProgress, ""},
    {"1090", "In Ausführung befindliche Bauaufträge", AccountKind::asset,
     AccountFunction::workInProgress, ""},
    {"1140", "Waren", AccountKind::asset, AccountFunction::none, ""},
    {"1200", "Forderungen aus Lieferungen und Leistungen", AccountKind::asset,
     AccountFunction::receivables, ""},
    {"1300", "Sonstige Vermögensgegenstände", AccountKind::asset, AccountFunction::none, ""},
    {"1400", "Abziehbare Vorsteuer", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1401", "Abziehbare Vorsteuer 7 %", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1406", "Abziehbare Vorsteuer 19 %", AccountKind::asset, AccountFunction::inputVat, ""},
    {"1407", "Abziehbare Vorsteuer nach § 13b UStG 19 %", AccountKind::asset,
     AccountFunction::inputVat, ""},
    {"1460", "Geldtransit", AccountKind::asset, AccountFunction::transit, ""},
    {"1600", "Kasse", AccountKind::asset, AccountFunction::cash, ""},
    {"1800", "Bank", AccountKind::asset, AccountFunction::bank, ""},
    {"1900", "Aktive Rechnungsabgrenzung", AccountKind::asset, AccountFunction::none, ""},
    {"2100", "Privatentnahmen", AccountKind::equity, AccountFunction::privateAccount, ""},
    {"2180", "Privateinlagen", AccountKind::equity, AccountFunction::privateAccount, ""},
    {"2900", "Gezeichnetes Kapital", AccountKind::equity, AccountFunction::none, ""},
    {"2970", "Gewinnvortrag vor Verwendung", AccountKind::equity, AccountFunction::none, ""},
    {"2978", "Verlustvortrag vor Verwendung", AccountKind::equity, AccountFunction::none, ""},
    {"3070", "Sonstige Rückstellungen", AccountKind::liability, AccountFunction::none, ""},
    {"3095", "Rückstellungen für Abschluss- und Prüfungskosten", AccountKind::liability,
     AccountFunction::none, ""},
    {"3150", "Verbindlichkeiten gegenüber Kreditinstituten", AccountKind::liability,
     AccountFunction::none, ""},
    {"3250", "Erhaltene Anzahlungen auf Bestellungen", AccountKind::liability,
     AccountFunction::advancesReceived, ""},
    {"3300", "Verbindlichkeiten aus Lieferungen und Leistungen", AccountKind::liability,
     AccountFunction::payables, ""},
    {"3500", "Sonstige Verbindlichkeiten", AccountKind::liability, AccountFunction::none, ""},
    {"3720", "Verbindlichkeiten aus Lohn und Gehalt", AccountKind::liability, AccountFunction::none,
     ""},
    {"3730", "Verbindlichkeiten aus Lohn- und Kirchensteuer", AccountKind::liability,
     AccountFunction::none, ""},
    {"3740", "Verbindlichkeiten im Rahmen der sozialen Sicherheit", AccountKind::liability,
     AccountFunction::none, ""},
    {"3800", "Umsatzsteuer", AccountKind::liability, AccountFunction::outputVat, ""},
    {"3801", "Umsatzsteuer 7 %", AccountKind::liability, AccountFunction::outputVat, ""},
    {"3806", "Umsatzsteuer 19 %", AccountKind::liability, AccountFunction::outputVat, ""},
    {"3820", "Umsatzsteuer-Vorauszahlungen", AccountKind::liability, AccountFunction::vatPrepayment,
     ""},
    {"3837", "Umsatzsteuer nach § 13b UStG 19 %", AccountKind::liability,
     AccountFunction::outputVat, ""},
    {"3900", "Passive Rechnungsabgrenzung", AccountKind::liability, AccountFunction::none, ""},
    {"4100", "Steuerfreie Umsätze § 4 Nr. 8 ff. UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"4120", "Steuerfreie Umsätze § 4 Nr. 1a UStG (Ausfuhr)", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4125", "Steuerfreie innergemeinschaftliche Lieferungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4185", "Erlöse als Kleinunternehmer § 19 UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"4290", "Erlöse 0 % USt (Photovoltaik, § 12 Abs. 3 UStG)", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4300", "Erlöse 7 % USt", AccountKind::revenue, AccountFunction::none, "7"},
    {"4336", "Erlöse aus im anderen EU-Land steuerpflichtigen Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4337", "Erlöse aus Leistungen nach § 13b UStG", AccountKind::revenue, AccountFunction::none,
     ""},
    {"4338", "Erlöse aus im Drittland steuerbaren Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4400", "Erlöse 19 % USt", AccountKind::revenue, AccountFunction::none, "19"},
    {"4730", "Gewährte Skonti", AccountKind::revenue, AccountFunction::discountGranted, ""},
    {"4731", "Gewährte Skonti 7 % USt", AccountKind::revenue, AccountFunction::discountGranted,
     "7"},
    {"4735", "Gewährte Skonti 19 % USt", AccountKind::revenue, AccountFunction::discountGranted,
     "19"},
    {"4815", "Bestandsveränderungen unfertige Leistungen", AccountKind::revenue,
     AccountFunction::none, ""},
    {"4830", "Sonstige betriebliche Erträge", AccountKind::revenue, AccountFunction::none, ""},
    {"4835", "Sonstige Erträge (Mahngebühren)", AccountKind::revenue, AccountFunction::none, ""},
    {"5400", "Wareneingang 19 % Vorsteuer", AccountKind::expense, AccountFunction::none, "19"},
    {"5730", "Erhaltene Skonti", AccountKind::expense, AccountFunction::discountReceived, ""},
    {"5731", "Erhaltene Skonti 7 % Vorsteuer", AccountKind::expense,
     AccountFunction::discountReceived, "7"},
    {"5735", "Erhaltene Skonti 19 % Vorsteuer", AccountKind::expense,
     AccountFunction::discountReceived, "19"},
    {"5900", "Fremdleistungen", AccountKind::expense, AccountFunction::none, ""},
    {"6000", "Löhne und Gehälter", AccountKind::expense, AccountFunction::none, ""},
    {"6010", "Löhne", AccountKind::expense, AccountFunction::none, ""},
    {"6020", "Gehälter", AccountKind::expense, AccountFunction::none, ""},
    {"6024", "Geschäftsführergehälter", AccountKind::expense, AccountFunction::none, ""},
    {"6110", "Gesetzliche soziale Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"6220", "Abschreibungen auf Sachanlagen", AccountKind::expense, AccountFunction::none, ""},
    {"6260", "Sofortabschreibung geringwertiger Wirtschaftsgüter", AccountKind::expense,
     AccountFunction::none, ""},
    {"6300", "Sonstige betriebliche Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"6310", "Miete", AccountKind::expense, AccountFunction::none, ""},
    {"6400", "Versicherungen", AccountKind::expense, AccountFunction::none, ""},
    {"6420", "Beiträge", AccountKind::expense, AccountFunction::none, ""},
    {"6530", "Laufende Kfz-Betriebskosten", AccountKind::expense, AccountFunction::none, ""},
    {"6600", "Werbekosten", AccountKind::expense, AccountFunction::none, ""},
    {"6640", "Bewirtungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"6650", "Reisekosten Arbeitnehmer", AccountKind::expense, AccountFunction::none, ""},
    {"6805", "Telefon", AccountKind::expense, AccountFunction::none, ""},
    {"6815", "Bürobedarf", AccountKind::expense, AccountFunction::none, ""},
    {"6825", "Rechts- und Beratungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"6827", "Abschluss- und Prüfungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"6830", "Buchführungskosten", AccountKind::expense, AccountFunction::none, ""},
    {"6835", "Software und EDV", AccountKind::expense, AccountFunction::none, ""},
    {"6845", "Werkzeuge und Kleingeräte", AccountKind::expense, AccountFunction::none, ""},
    {"6855", "Nebenkosten des Geldverkehrs", AccountKind::expense, AccountFunction::none, ""},
    {"6930", "Forderungsverluste", AccountKind::expense, AccountFunction::badDebt, ""},
    {"7300", "Zinsen und ähnliche Aufwendungen", AccountKind::expense, AccountFunction::none, ""},
    {"7600", "Körperschaftsteuer", AccountKind::expense, AccountFunction::none, ""},
    {"7610", "Gewerbesteuer", AccountKind::expense, AccountFunction::none, ""},
    {"9000", "Saldenvorträge, Sachkonten", AccountKind::statistical,
     AccountFunction::openingBalance, ""},
    {"69999", "Diverse Debitoren", AccountKind::debtor, AccountFunction::none, ""},
    {"99999", "Diverse Kreditoren", AccountKind::creditor, AccountFunction::none, ""},
}};

// A stretch of account numbers that share a kind; both ends belong to it.
struct KindRange {
  std::int64_t from;
  std::int64_t to;
  AccountKind kind;
};

// The ranges join without a gap from 0 to 8999, and a number from 9000 on matches none of them.
// The 900s are cut finely because accruals sit on both sides: 0975 falls into 900 to 979 and is a
// liability, 0985 is an asset, 0995 a liability again.
constexpr std::array<KindRange, 18> kSkr03Ranges{{
    {0, 599, AccountKind::asset},
    {600, 799, AccountKind::liability},
    {800, 899, AccountKind::equity},
    {900, 979, AccountKind::liability},
    {980, 989, AccountKind::asset},
    {990, 999, AccountKind::liability},
    {1000, 1599, AccountKind::asset},
    {1600, 1799, AccountKind::liability},
    {1800, 1899, AccountKind::equity},
    {1900, 1999, AccountKind::asset},
    {2000, 2499, AccountKind::expense},
    {2500, 2999, AccountKind::revenue},
    {3000, 3969, AccountKind::expense},
    {3970, 3999, AccountKind::asset},
    {4000, 4999, AccountKind::expense},
    {5000, 6999, AccountKind::statistical},
    {7000, 7999, AccountKind::asset},
    {8000, 8999, AccountKind::revenue},
}};

// Gapless from 0 to 7999. The 7000s are split at 7300, so 7299 is revenue and 7300 an expense;
// numbers from 8000 on match no range.
constexpr std::array<KindRange, 7> kSkr04Ranges{{
    {0, 1999, AccountKind::asset},
    {2000, 2999, AccountKind::equity},
    {3000, 3999, AccountKind::liability},
    {4000, 4999, AccountKind::revenue},
    {5000, 6999, AccountKind::expense},
    {7000, 7299, AccountKind::revenue},
    {7300, 7999, AccountKind::expense},
}};

// The first matching range decides. The template takes both tables although their lengths differ.
template <std::size_t N>
AccountKind kindIn(const std::array<KindRange, N>& ranges, std::int64_t n) {
  for (const KindRange& r : ranges)
    if (n >= r.from && n <= r.to) return r.kind;
  // Reached by numbers outside every range, negative ones included. 9000 ends up here in both
  // charts, which agrees with its kind in the standard tables.
  return AccountKind::statistical;
}

// Builds fresh, owning accounts on every call, so a caller may move out of the result without
// touching the constant tables.
template <std::size_t N>
std::vector<LedgerAccount> accountsOf(const std::array<StandardAccount, N>& table) {
  std::vector<LedgerAccount> out;
  out.reserve(N);
  for (const StandardAccount& a : table) {
    LedgerAccount account{.number = std::string(a.number),
                          .name = std::string(a.name),
                          .kind = a.kind,
                          .function = a.function,
                          .source = AccountSource::standard};
    // Only a written rate is parsed. An account without an automatic rate keeps the member's
    // default, and a text such as 19 becomes a Decimal.
    if (!a.vatRate.empty()) account.vatRate = Decimal::parse(a.vatRate);
    out.push_back(std::move(account));
  }
  return out;
}

}  // namespace

// Reads a whole number with an optional sign and gives nullopt for anything else, including inner
// spaces, so callers trim first. Leading zeros are accepted: 0027 gives 27.
std::optional<std::int64_t> accountInteger(std::string_view text) {
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // The first test catches both the empty text and a sign with nothing after it. At most 18 digits
  // pass, and the largest such number, just under 10 to the power of 18, fits into 64 bits, so the
  // loop below needs no overflow check.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  std::int64_t n = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    n = n * 10 + (text[k] - '0');
  }
  // Reading text[0] is valid here because the empty text has already returned above.
  return text[0] == '-' ? -n : n;
}

// Brings the spellings of one account to a common key: 27 and 00027 both become 0027, and 01200
// becomes 1200. A text that is no integer comes back trimmed but otherwise unchanged, so it can
// still serve as a key.
std::string normalizeAccountNumber(std::string_view text) {
  const std::string_view t = trimmedView(text);
  auto n = accountInteger(t);
  if (!n) return std::string(t);
  std::string digits = std::to_string(*n);
  // Pads to four places and cuts nothing: 27 has two digits and gets two zeros, while 69999 stays
  // as it is.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// Derives the kind from the number alone, for accounts no table describes. The chart matters below
// 10000: 4400 is an expense under SKR03 and revenue under SKR04. A text that is no integer counts
// as an expense.
AccountKind accountKindOf(std::string_view number, std::string_view chart) {
  auto n = accountInteger(number);
  if (!n) return AccountKind::expense;
  // The personal ranges are the same in both charts, so they are tested before the chart is looked
  // at. Numbers above 99999 pass both tests, match no chart range and come out as statistical.
  if (*n >= 10000 && *n <= 69999) return AccountKind::debtor;
  if (*n >= 70000 && *n <= 99999) return AccountKind::creditor;
  return isSkr04(chart) ? kindIn(kSkr04Ranges, *n) : kindIn(kSkr03Ranges, *n);
}

// Every chart name that isSkr04 does not accept gets the SKR03 table; there is no error for an
// unknown name. accountKindOf and ClosingAccounts choose in the same way, so the three stay in
// agreement.
std::vector<LedgerAccount> standardAccounts(std::string_view chart) {
  return isSkr04(chart) ? accountsOf(kSkr04) : accountsOf(kSkr03);
}

// The standard accounts go in first so that an own account with the same number replaces the
// built-in one completely, with its kind, function and rate as well as its name. The table is
// chosen by the member chart_, since the parameter has been moved from by then.
AccountChart::AccountChart(std::string chart, const std::vector<LedgerAccount>& ownAccounts)
    : chart_(std::move(chart)) {
  for (LedgerAccount& a : standardAccounts(chart_)) {
    // The key is copied in a statement of its own. Both parameters of put are taken by value and
    // the order in which arguments are evaluated is not fixed, so reading a.number in the call
    // could happen after the account was moved away.
    std::string key = a.number;
    put(std::move(key), std::move(a));
  }
  // Own accounts are keyed as stored; the repository normalises before it stores.
  for (const LedgerAccount& a : ownAccounts) put(a.number, a);
}

// Contacts are not part of the settings, so a chart made here holds personal accounts of contacts
// only once addPersonal has been called for them.
AccountChart AccountChart::of(const CompanySettings& settings) {
  return AccountChart(settings.chartOfAccounts, settings.accounts);
}

// Adds an account or replaces the one under the same key. index_ maps a key to a position in
// accounts_; a replacement keeps its position, so the stored positions of the other accounts stay
// right. The key is used as given, while lookups normalise, so callers have to pass a normalised
// number.
void AccountChart::put(std::string key, LedgerAccount account) {
  auto [it, fresh] = index_.try_emplace(std::move(key), accounts_.size());
  if (fresh)
    accounts_.push_back(std::move(account));
  else
    accounts_[it->second] = std::move(account);
}

// Enters up to two accounts for a contact, both under its name. They go through put as well, so
// they replace whatever the chart already holds under those numbers; if both fields held the same
// number, the creditor account would remain, as it is put last.
void AccountChart::addPersonal(const ContactRecord& c) {
  const std::string name = c.name.empty() ? std::string("(ohne Namen)") : c.name;
  if (!c.debtorAccount.empty())
    put(c.debtorAccount,
        LedgerAccount{.number = c.debtorAccount, .name = name, .kind = AccountKind::debtor});
  if (!c.creditorAccount.empty())
    put(c.creditorAccount,
        LedgerAccount{.number = c.creditorAccount, .name = name, .kind = AccountKind::creditor});
}

// Finds an account by any spelling of its number, or gives nullptr. The pointer leads into
// accounts_, so a later put that makes the vector grow can invalidate it; resolve returns a copy
// instead.
const LedgerAccount* AccountChart::operator[](std::string_view number) const {
  auto it = index_.find(normalizeAccountNumber(number));
  return it == index_.end() ? nullptr : &accounts_[it->second];
}

// Answers for unknown numbers too, so reports can show a row for an account that was posted to but
// is not in the chart. Under SKR03 an unlisted 4999 becomes an expense named (Konto 4999), with no
// function set here.
LedgerAccount AccountChart::resolve(std::string_view number) const {
  if (const LedgerAccount* a = (*this)[number]) return *a;
  std::string n = normalizeAccountNumber(number);
  return LedgerAccount{.number = n, .name = "(Konto " + n + ")", .kind = accountKindOf(n, chart_)};
}

std::vector<LedgerAccount> AccountChart::all() const {
  std::vector<LedgerAccount> out = accounts_;
  // Sorts by numeric value, because as text 10000 would come before 9000. Numbers that are no
  // integers count as 0 and move to the front, where the stable sort keeps them in the order they
  // were entered.
  std::stable_sort(out.begin(), out.end(), [](const LedgerAccount& a, const LedgerAccount& b) {
    return accountInteger(a.number).value_or(0) < accountInteger(b.number).value_or(0);
  });
  return out;
}

// Picks the accounts for closing entries by chart. Each number also stands in the matching
// standard table, so a change here needs an entry there for the account to keep its name and kind.
// Mixing the charts would be costly: 4830 is depreciation in SKR03 but other operating income in
// SKR04.
ClosingAccounts::ClosingAccounts(std::string_view chart) {
  const bool skr04 = isSkr04(chart);
  wipChange = skr04 ? "4815" : "8970";
  wipInventory = skr04 ? "1080" : "7080";
  depreciation = skr04 ? "6220" : "4830";
  depreciationGwg = skr04 ? "6260" : "4855";
  asset = skr04 ? "0650" : "0420";
  assetGwg = skr04 ? "0670" : "0480";
  advances = skr04 ? "3250" : "1710";
  revenue = skr04 ? "4400" : "8400";
}

// ---- The tax consultant's account list ----

std::vector<std::string> _splitCsv(std::string_view line, char separator) {
  // Splits one line into fields and removes the enclosing quotes. The field being built and the
  // quote state are all the loop carries; a quote left open simply takes the rest of the line,
  // separators included, into the last field.
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one literal quote, and the extra ++i steps over
      // its second half. Any other quote switches the state, so a separator between two quotes is
      // kept as text.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == separator && !quoted) {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified content, so it is cleared before the next field is
      // collected.
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field is added without condition, even if it is empty. The result therefore has at
  // least one element, which parseAccountList relies on when it reads element 0, and a line ending
  // in a separator yields an empty final field.
  fields.push_back(std::move(field));
  return fields;
}

// Decodes the file and cuts it into its non-blank lines. Cutting ignores quotes, so a record has
// to stand on one physical line. Kept lines are stored untrimmed, which preserves leading and
// trailing tabs when the tab is the separator.
std::vector<std::string> _listLines(std::string_view bytes) {
  std::string text = utf8Or(bytes, CodePage::latin1);
  // A byte order mark would otherwise stick to the first field and spoil the test for the EXTF
  // marker, for a column name or for an account number.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Either character ends a line, so CR, LF and CR LF all work: with CR LF the cut after the CR
    // leaves an empty piece before the LF, which the blank test drops.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (!trimSpace(line).empty()) lines.emplace_back(line);
    // Stops once the end of the text has served as a line end. This also finishes an empty text in
    // the first round, with no lines collected.
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

namespace {

bool isInteger(std::string_view text) { return accountInteger(trimmedView(text)).has_value(); }

// Digits only: a sign makes no account number.
bool isAccountNumber(std::string_view text) {
  const std::string_view t = trimmedView(text);
  // The integer test comes first because it fails on an empty text, for which front() would be
  // undefined.
  return isInteger(t) && t.front() != '-' && t.front() != '+';
}

bool mentions(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

// Reads either a DATEV export of account labels or a plain list of number and name, with or
// without a header line. Problems are reported as German messages in skipped: a file-level one
// ends the import, a faulty row is passed over and the rest is still read.
AccountImport parseAccountList(std::string_view bytes, std::string_view chart) {
  AccountImport out;
  const std::vector<std::string> lines = _listLines(bytes);
  if (lines.empty()) {
    out.skipped.push_back("Datei ist leer");
    return out;
  }
  const std::string_view first = lines[0];
  // Guessed from the first line alone and then used for the whole file. The semicolon is tried
  // before the tab, and the comma is what remains, so a comma inside a name does no harm in a file
  // separated by semicolons.
  const char separator = mentions(first, ";") ? ';' : mentions(first, "\t") ? '\t' : ',';
  const std::vector<std::string> firstFields = _splitCsv(first, separator);
  std::string marker = firstFields[0];
  std::erase(marker, '"');
  // Index of the line where column names or data begin: 0 in a plain list, 1 in a DATEV file,
  // whose first line describes the export itself.
  std::size_t columnLine = 0;
  if (upperText(marker) == "EXTF") {
    // The third field holds the data category, and a category other than 20 is refused, so that a
    // different kind of DATEV export is not read as an account list. A first line with fewer than
    // three fields skips this check.
    if (firstFields.size() > 2 && trimmedView(firstFields[2]) != "20") {
      out.format = "DATEV";
      out.skipped.push_back("Keine DATEV-Kontenbeschriftungen (Datenkategorie " + firstFields[2] +
                            ", erwartet 20)");
      return out;
    }
    out.format = "DATEV Kontenbeschriftungen";
    columnLine = 1;
  } else {
    out.format = "Liste";
  }
  // A DATEV file that consists of its descriptive line alone ends here; without this test the next
  // statement would read past the end of lines.
  if (columnLine >= lines.size()) {
    out.skipped.push_back("Keine Konten gelesen");
    return out;
  }

  std::vector<std::string> columns = _splitCsv(lines[columnLine], separator);
  for (std::string& c : columns) c = lowerText(c);
  // A header needs a first field that is no integer and some field containing konto. Both tests
  // matter: a data line such as 1200;Bankkonto contains the word too, but its first field is a
  // number, so it is read as data.
  const bool header = !isInteger(columns[0]) &&
                      std::any_of(columns.begin(), columns.end(),
                                  [](const std::string& c) { return mentions(c, "konto"); });
  // The defaults describe a list without a header: number first, name second, and data starting on
  // the very line just examined.
  std::size_t numberColumn = 0, nameColumn = 1, dataFrom = columnLine;
  if (header) {
    auto findColumn = [&](auto fits) -> std::optional<std::size_t> {
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (fits(columns[i])) return i;
      return std::nullopt;
    };
    // Looks for an exact or unmistakable name before settling for any column containing konto.
    // With the columns Kontobezeichnung;Konto the strict pass picks the second; the loose search
    // alone would have taken the first, which holds the names.
    auto number = findColumn([](const std::string& c) {
      const std::string_view t = trimmedView(c);
      return t == "konto" || mentions(c, "kontonummer") || t == "kto";
    });
    if (!number) number = findColumn([](const std::string& c) { return mentions(c, "konto"); });
    // Has a value here: a header is recognised by a column containing konto, and the second search
    // accepts exactly such a column.
    numberColumn = *number;
    auto name = findColumn([](const std::string& c) {
      return mentions(c, "beschriftung") || mentions(c, "bezeichnung") || mentions(c, "name");
    });
    // Without a recognisable name column the name is expected in column 1, or in column 0 if the
    // number does not stand there.
    nameColumn = name ? *name : (numberColumn == 0 ? 1 : 0);
    dataFrom = columnLine + 1;
  }

  std::unordered_map<std::string, LedgerAccount> standard;
  // Reading and moving the same account in one call works here because emplace takes references
  // and the pair builds its key before its value.
  for (LedgerAccount& a : standardAccounts(chart)) standard.emplace(a.number, std::move(a));
  std::set<std::string> seen;
  for (std::size_t i = dataFrom; i < lines.size(); ++i) {
    // Counts the kept lines from 1, header lines included, for use in the messages.
    const std::string n = std::to_string(i + 1);
    const std::vector<std::string> fields = _splitCsv(lines[i], separator);
    if (fields.size() <= std::max(numberColumn, nameColumn)) {
      out.skipped.push_back("Zeile " + n + ": zu wenige Spalten");
      continue;
    }
    if (!isAccountNumber(fields[numberColumn])) {
      out.skipped.push_back("Zeile " + n + ": „" + fields[numberColumn] +
                            "“ ist keine Kontonummer");
      continue;
    }
    // Normalised before it is compared, so 27 and 0027 count as the same account in seen and match
    // the standard table.
    const std::string number = normalizeAccountNumber(fields[numberColumn]);
    const AccountKind kind = accountKindOf(number, chart);
    // Debtors and creditors are left out without a message; in the chart they come from the
    // contacts.
    if (kind == AccountKind::debtor || kind == AccountKind::creditor) continue;
    const std::string name(trimmedView(fields[nameColumn]));
    // The order of the two tests matters: a row with an empty name does not reach insert, so a
    // later row for the same number can still supply the name. Among named rows the first one
    // counts.
    if (name.empty() || !seen.insert(number).second) continue;
    LedgerAccount account{.number = number, .name = name, .kind = kind};
    // The list gives just a number and a name, yet in the chart an own account replaces the
    // standard one entirely. Without this copy an imported 8400 would lose its automatic rate of
    // 19 and an imported 1400 its function as the SKR03 receivables account.
    if (auto it = standard.find(number); it != standard.end()) {
      account.kind = it->second.kind;
      account.function = it->second.function;
      account.vatRate = it->second.vatRate;
    }
    account.source = AccountSource::advisor;
    out.accounts.push_back(std::move(account));
  }
  return out;
}

// Folds an import into the own accounts and returns how many were added and how many renamed. For
// a number already present only the name and the source change, so kind, function and rate set
// there survive; an equal name leaves the entry untouched and uncounted.
std::pair<std::size_t, std::size_t> mergeAccounts(std::vector<LedgerAccount>& own,
                                                  const std::vector<LedgerAccount>& imported) {
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < own.size(); ++i) index.emplace(own[i].number, i);
  std::size_t added = 0, renamed = 0;
  for (const LedgerAccount& a : imported) {
    auto it = index.find(a.number);
    if (it == index.end()) {
      // Recorded before push_back, while own.size() is still the position the new account will
      // get. A repeated number later in the import then finds this entry instead of being added
      // twice.
      index.emplace(a.number, own.size());
      own.push_back(a);
      ++added;
    } else if (LedgerAccount& mine = own[it->second]; mine.name != a.name) {
      mine.name = a.name;
      mine.source = AccountSource::advisor;
      ++renamed;
    }
  }
  // Has to come last, since sorting moves the elements and makes the positions in index wrong.
  std::stable_sort(own.begin(), own.end(), [](const LedgerAccount& a, const LedgerAccount& b) {
    return accountInteger(a.number).value_or(0) < accountInteger(b.number).value_or(0);
  });
  return {added, renamed};
}

// ---- Personal accounts ----

namespace {

// The numbers contacts can receive on one side, both ends included, apart from the collective one.
struct PersonalRange {
  std::int64_t from;
  std::int64_t to;
  std::int64_t collective;  // bookings of parties without a contact; no contact holds it
};
// These bounds repeat the ones in accountKindOf, and the collective numbers are the Diverse
// accounts at the end of both standard tables. A change to one of these places has to be made in
// the others, or a contact could get a number that counts as a different kind.
constexpr PersonalRange kDebtorRange{10000, 69999, 69999};
constexpr PersonalRange kCreditorRange{70000, 99999, 99999};

// False for a missing number and for the collective account, so a contact whose own number is
// 69999 does not take that account over.
bool inRange(std::optional<std::int64_t> n, const PersonalRange& range) {
  return n && *n >= range.from && *n <= range.to && *n != range.collective;
}

}  // namespace

// Gives each contact the personal accounts its role calls for and it still lacks; accounts already
// set are kept. The returned pointers lead into the vector passed in, each contact once and in the
// order of first change, so they hold until that vector is resized or reallocated.
std::vector<ContactRecord*> assignPersonalAccounts(std::vector<ContactRecord>& contacts) {
  // Collects the numbers already held on either side before anything is given out, so that a new
  // number cannot collide with a contact further back in the list.
  std::set<std::string> used;
  for (const ContactRecord& c : contacts)
    for (const std::string* a : {&c.debtorAccount, &c.creditorAccount})
      if (!a->empty()) used.insert(*a);
  std::vector<ContactRecord*> changed;
  // The set prevents a contact changed in both passes from being listed twice, while the vector
  // keeps the order.
  std::set<const ContactRecord*> isChanged;
  auto mark = [&](ContactRecord& c) {
    if (isChanged.insert(&c).second) changed.push_back(&c);
  };

  // First pass: a contact whose own number lies in a fitting range gets that number as its
  // account. It has to finish for all contacts before free numbers are handed out, or a contact
  // without a number could take 10000 away from the contact numbered 10000.
  for (ContactRecord& c : contacts) {
    const std::optional<std::int64_t> own = accountInteger(c.number);
    // Converting back to text drops leading zeros, so 010005 is looked up and stored as 10005. If
    // the number is taken, the contact is left to the second pass.
    if (!own || used.count(std::to_string(*own))) continue;
    std::string* account = nullptr;
    // Suppliers get no debtor account and customers no creditor account; a contact with another
    // role can get both. Since the ranges do not overlap, its own number fits one side at most:
    // number 10005 becomes the debtor account here, and the creditor account follows in the second
    // pass.
    if (c.role != ContactRole::supplier && c.debtorAccount.empty() && inRange(own, kDebtorRange))
      account = &c.debtorAccount;
    else if (c.role != ContactRole::customer && c.creditorAccount.empty() &&
             inRange(own, kCreditorRange))
      account = &c.creditorAccount;
    if (!account) continue;
    *account = std::to_string(*own);
    used.insert(*account);
    mark(c);
  }

  // Numbers are only ever taken, so the lowest free one never moves back.
  std::int64_t debtorFrom = kDebtorRange.from, creditorFrom = kCreditorRange.from;
  // Hands out the lowest number that is neither used nor collective, and throws StateError when
  // the range is exhausted. Numbers given before the throw stay in the contacts.
  auto nextFree = [&](const PersonalRange& range) {
    // The counter is chosen by the address of the range, so callers have to pass the constants
    // themselves; a copy of the debtor range would advance the creditor counter.
    std::int64_t& n = &range == &kDebtorRange ? debtorFrom : creditorFrom;
    while (n <= range.to && (n == range.collective || used.count(std::to_string(n)))) ++n;
    // The collective number is the last of its range and is skipped by the loop. With everything
    // up to 69998 taken, n passes 69999, reaches 70000 and the error is raised instead of a
    // creditor number being given to a debtor.
    if (n > range.to)
      throw StateError("Keine freie Kontonummer zwischen " + std::to_string(range.from) + " und " +
                       std::to_string(range.to) + ".");
    std::string number = std::to_string(n++);
    used.insert(number);
    return number;
  };
  // Pointers are sorted rather than the records, so the caller's order stays as it was.
  std::vector<ContactRecord*> sorted;
  sorted.reserve(contacts.size());
  for (ContactRecord& c : contacts) sorted.push_back(&c);
  // Fixes who gets the lower number, whatever order the contacts arrive in: integer contact
  // numbers ascending, then those without one by name in lower case, then by id. With nothing
  // taken, contacts 7 and 12, both customers, receive 10000 and 10001.
  std::sort(sorted.begin(), sorted.end(), [](const ContactRecord* a, const ContactRecord* b) {
    const auto x = accountInteger(a->number), y = accountInteger(b->number);
    if (x.has_value() != y.has_value()) return x.has_value();
    // Testing x is enough, because the line above has returned unless both or neither have a
    // value. Equal numbers go on to the name.
    if (x && *x != *y) return *x < *y;
    const std::string la = lowerText(a->name), lb = lowerText(b->name);
    if (la != lb) return la < lb;
    return a->id < b->id;
  });
  // Second pass: fills what is still empty. Both sides are checked independently, and a contact
  // that gets two numbers is marked once.
  for (ContactRecord* c : sorted) {
    bool given = false;
    if (c->role != ContactRole::supplier && c->debtorAccount.empty()) {
      c->debtorAccount = nextFree(kDebtorRange);
      given = true;
    }
    if (c->role != ContactRole::customer && c->creditorAccount.empty()) {
      c->creditorAccount = nextFree(kCreditorRange);
      given = true;
    }
    if (given) mark(*c);
  }
  return changed;
}

// Lists each personal account number held by more than one contact, with those contacts, in the
// order the numbers first appear. Numbers are compared as stored text, and the pointers lead into
// the caller's vector.
std::vector<std::pair<std::string, std::vector<const ContactRecord*>>> duplicatePersonalAccounts(
    const std::vector<ContactRecord>& contacts) {
  std::vector<std::pair<std::string, std::vector<const ContactRecord*>>> byNumber;
  std::unordered_map<std::string, std::size_t> index;
  for (const ContactRecord& c : contacts) {
    for (const std::string* a : {&c.debtorAccount, &c.creditorAccount}) {
      // A contact with the same number on both sides is entered once, at its debtor account.
      // Otherwise it would appear twice under the number and look like a conflict with itself.
      if (a->empty() || (a == &c.creditorAccount && *a == c.debtorAccount)) continue;
      // index remembers where a number stands in byNumber; the size before the insertion is the
      // position of a new entry.
      auto [it, fresh] = index.try_emplace(*a, byNumber.size());
      if (fresh) byNumber.push_back({*a, {}});
      byNumber[it->second].second.push_back(&c);
    }
  }
  // Done after the loop, because removing entries shifts the others and the positions in index no
  // longer apply.
  std::erase_if(byNumber, [](const auto& entry) { return entry.second.size() < 2; });
  return byNumber;
}

}  // namespace korvane
