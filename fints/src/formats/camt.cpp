/*
 * Turns camt XML into statements of transactions. Camt::_parse collects the report, statement and
 * notification elements two levels below the root and wraps each entry in a CamtEntry, whose
 * constructor checks and stores what holds for the whole entry. transactions() then yields either
 * one transaction for the entry or one for each of its details. Statements and transactions draw
 * on the same caller-owned RecordBudget, and a fault leaves by exception, so no partial result is
 * returned.
 */
#include "fints/src/formats/camt.h"

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/files/xml_read.h"
#include "fints/src/core/errors.h"
#include "fints/src/formats/sepa_purpose.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/bank_xml.h"

namespace korvane::fints {
namespace {

using pugi::xml_node;
using Q = XmlQuery;

// Counted in code points over the joined remittance lines of one detail; exactly this many still
// pass.
constexpr std::size_t kMaxRemittance = 65536;

bool isCurrencyCode(std::string_view c) {
  return c.size() == 3 &&
         std::all_of(c.begin(), c.end(), [](char x) { return x >= 'A' && x <= 'Z'; });
}

// The element's "Ccy" attribute, checked; none when it has none.
std::optional<std::string> currencyAttribute(xml_node amount) {
  pugi::xml_attribute a = amount.attribute("Ccy");
  if (!a) return std::nullopt;
  std::string c = trimBlanks(a.value());
  if (!isCurrencyCode(c)) throw BankDataFormatException("Invalid camt currency", a.value());
  return c;
}

// Amounts are read unsigned, so this indicator alone decides the sign; an unknown value throws
// instead of falling back to one direction.
bool debitOf(const std::string& indicator) {
  if (indicator == "DBIT") return true;
  if (indicator == "CRDT") return false;
  throw BankDataFormatException("camt credit/debit indicator is neither CRDT nor DBIT", indicator);
}

// The day of a date element: its "Dt", else its "DtTm"; none without either.
std::optional<Date> dateOf(xml_node e) {
  if (!e) return std::nullopt;
  auto text = Q::textAt(e, {"Dt"});
  if (!text) text = Q::textAt(e, {"DtTm"});
  if (!text) return std::nullopt;
  auto d = parseIsoDate(*text);
  if (!d) throw BankDataFormatException("Unreadable camt date", *text);
  return d;
}

// Holds node handles and a reference to the budget, so the XML document and the budget must
// outlive it.
class CamtEntry {
 public:
  CamtEntry(xml_node entry, std::optional<TransactionStatus> status, RecordBudget& budget)
      : entry_(entry), budget_(budget) {
    amountElement_ = Q::child(entry, "Amt");
    if (!amountElement_) throw FormatError("camt entry without amount");
    auto currency = currencyAttribute(amountElement_);
    if (!currency) throw FormatError("camt amount without currency");
    currency_ = *currency;
    auto indicator = Q::textAt(entry, {"CdtDbtInd"});
    if (!indicator) throw FormatError("camt entry without credit/debit indicator");
    debit_ = debitOf(*indicator);
    auto reversal = Q::textAt(entry, {"RvslInd"});
    // A missing indicator equals neither text and so means no reversal; both spellings are valid
    // XML booleans.
    reversal_ = reversal == "true" || reversal == "1";
    if (status) {
      status_ = *status;
    } else {
      // The code stands either in a nested Cd or directly in Sts. A missing or other code counts
      // as booked.
      auto code = Q::textAt(entry, {"Sts", "Cd"});
      if (!code) code = Q::textAt(entry, {"Sts"});
      status_ =
          code == "PDNG" || code == "INFO" ? TransactionStatus::pending : TransactionStatus::booked;
    }
    bookingDate_ = dateOf(Q::child(entry, "BookgDt"));
    valueDate_ = dateOf(Q::child(entry, "ValDt"));
    // One of the two dates is enough. transaction() dereferences valueDate_ without a check, so
    // the throw after this fallback has to stay.
    if (!valueDate_) valueDate_ = bookingDate_;
    if (!valueDate_) throw FormatError("camt entry without date");
    additionalInfo_ = Q::textAt(entry, {"AddtlNtryInf"});
    servicerReference_ = Q::textAt(entry, {"AcctSvcrRef"});
  }

  std::vector<Transaction> transactions() {
    const Amount amount =
        parseUnsignedAmount(xml::text(amountElement_), currency_, "Negative camt amount");
    std::vector<xml_node> details;
    for (xml_node d : Q::childrenNamed(entry_, "NtryDtls"))
      for (xml_node t : Q::childrenNamed(d, "TxDtls")) details.push_back(t);
    // With at most one detail the entry's own amount and direction count, and an amount inside the
    // detail is not read. A null node stands for an absent detail.
    if (details.size() < 2)
      return {transaction(details.empty() ? xml_node() : details[0], amount, debit_)};

    // Both the target of the sum check and the fallback when the details can't be split. It is
    // built without a detail, so it has no counterparty and only texts of the entry itself.
    Transaction whole = transaction(xml_node(), amount, debit_);
    std::vector<xml_node> amounts;
    for (xml_node d : details) {
      xml_node a = Q::at(d, {"AmtDtls", "TxAmt", "Amt"});
      if (!a) a = Q::child(d, "Amt");
      // A single detail without an amount makes the split unprovable, so the entry stays whole.
      if (!a) return {whole};
      amounts.push_back(a);
    }
    std::vector<Transaction> split;
    std::vector<Amount> signedAmounts;
    for (std::size_t i = 0; i < details.size(); ++i) {
      const std::string text = xml::text(amounts[i]);
      Amount part = Amount::parseDecimal(text, currencyAttribute(amounts[i]).value_or(currency_));
      if (part.minorUnits() < 0) throw BankDataFormatException("Negative camt amount", text);
      auto indicator = Q::textAt(details[i], {"CdtDbtInd"});
      // A detail may run against its entry: a credit entry of 70.00 with details of 100.00 CRDT
      // and 30.00 DBIT gives +100.00 and -30.00, which add up to +70.00, so the split is returned.
      split.push_back(transaction(details[i], part, indicator ? debitOf(*indicator) : debit_));
      signedAmounts.push_back(split.back().amount);
    }
    if (addsUpTo(signedAmounts, whole.amount)) return split;
    return {whole};
  }

 private:
  Transaction transaction(xml_node detail, const Amount& amount, bool debit) {
    budget_.take();
    xml_node parties = Q::child(detail, "RltdPties");
    const bool isReturn = Q::textAt(detail, {"RtrInf", "Rsn", "Cd"}).has_value();
    // The counterparty is the debtor for incoming money and the creditor for outgoing money. A
    // reversal or a return reason each swaps the roles, and both together cancel out: a plain
    // credit gives Dbtr, a returned credit Cdtr.
    const std::string role = (debit != reversal_) == isReturn ? "Dbtr" : "Cdtr";

    std::vector<std::string> lines;
    for (xml_node u : Q::childrenNamed(Q::child(detail, "RmtInf"), "Ustrd"))
      lines.push_back(xml::text(u));
    lines = cutLineParts(lines, 35);
    std::string joined;
    for (const auto& l : lines) joined += l;
    // Checked before the keyword parse, so that overlong text never reaches it.
    if (codePointCount(joined) > kMaxRemittance)
      throw BankDataFormatException("camt remittance information too long");
    const std::string remittance = trimBlanks(joined);
    const KeywordMap keywords = SepaPurpose::parseParts(lines);

    Transaction t{.status = status_,
                  .bookingDate = bookingDate_,
                  .valueDate = *valueDate_,
                  .amount = debit ? -amount : amount,
                  .isReversal = reversal_};
    t.bookingText = additionalInfo_ ? additionalInfo_ : Q::textAt(detail, {"AddtlTxInf"});
    // First match wins: the SVWZ keyword, the whole unstructured text, the structured creditor
    // reference, then the additional information of the detail.
    if (auto svwz = keywords.get("SVWZ"))
      t.purpose = svwz;
    else if (!remittance.empty())
      t.purpose = remittance;
    else if (auto ref = Q::textAt(detail, {"RmtInf", "Strd", "CdtrRefInf", "Ref"}))
      t.purpose = ref;
    else
      t.purpose = Q::textAt(detail, {"AddtlTxInf"});
    xml_node party = Q::child(parties, role);
    t.counterpartyName = Q::textAt(party, {"Nm"});
    // Some message versions wrap the party's name in a Pty element.
    if (!t.counterpartyName) t.counterpartyName = Q::textAt(party, {"Pty", "Nm"});
    t.counterpartyIban = Q::textAt(Q::child(parties, role + "Acct"), {"Id", "IBAN"});
    t.endToEndId = providedReference(Q::textAt(detail, {"Refs", "EndToEndId"}));
    t.reference = Q::textAt(detail, {"Refs", "AcctSvcrRef"});
    if (!t.reference) t.reference = servicerReference_;
    return t;
  }

  xml_node entry_;
  RecordBudget& budget_;
  xml_node amountElement_;
  std::string currency_;
  bool debit_ = false;
  bool reversal_ = false;
  TransactionStatus status_ = TransactionStatus::booked;
  std::optional<Date> bookingDate_, valueDate_;
  std::optional<std::string> additionalInfo_, servicerReference_;
};

}  // namespace

std::vector<CamtStatement> Camt::_parse(std::string_view text,
                                        std::optional<TransactionStatus> status,
                                        RecordBudget& budget) {
  const std::string trimmed = trimBlanks(text);
  // The nodes collected below are handles into this document, so it must live until the last entry
  // has been read.
  BankXmlDocument doc = parseBankXml(trimmed);
  xml_node root = doc->document_element();
  std::vector<xml_node> containers;
  for (xml_node message = root.first_child(); message; message = message.next_sibling()) {
    if (message.type() != pugi::node_element) continue;
    for (xml_node c = message.first_child(); c; c = c.next_sibling())
      if (xml::isNamed(c, "Rpt") || xml::isNamed(c, "Stmt") || xml::isNamed(c, "Ntfctn"))
        containers.push_back(c);
  }
  if (containers.empty())
    throw FormatError("camt document without report, statement or notification");
  std::vector<CamtStatement> out;
  for (xml_node c : containers) {
    // The statement itself is a record too, so even one without entries uses up budget.
    budget.take();
    CamtStatement s;
    for (xml_node e : Q::childrenNamed(c, "Ntry")) {
      CamtEntry entry(e, status, budget);
      for (auto& t : entry.transactions()) s.transactions.push_back(std::move(t));
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace korvane::fints
