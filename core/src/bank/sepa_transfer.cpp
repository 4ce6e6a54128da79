/*
 * Builds supplier transfers from expenses and writes them as bank files. transferProposals yields
 * one TransferOrder per open expense; these go into a SepaTransferFile, whose problems runs the
 * checks of each order along with its own. toXml runs those checks itself and throws, while toCsv
 * writes whatever it is given. The checks test names in the form sepaText will write, so a name
 * that would vanish in the file is reported beforehand. Amounts pass through _amt in both formats.
 */
#include "core/src/bank/sepa_transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane {

namespace {

constexpr std::size_t kNameLength = 70;
constexpr std::size_t kReferenceLength = 140;
constexpr std::size_t kIdLength = 35;

bool inBasicSet(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::u32string_view(U"/-?:().,'+ ").find(c) != std::u32string_view::npos;
}

// An empty result means no replacement, and sepaText then asks inBasicSet. The replacements must
// themselves be basic characters, since they are appended unchecked.
std::string_view replacementOf(char32_t c) {
  switch (c) {
    case U'ä':
      return "ae";
    case U'ö':
      return "oe";
    case U'ü':
      return "ue";
    case U'Ä':
      return "Ae";
    case U'Ö':
      return "Oe";
    case U'Ü':
      return "Ue";
    case U'ß':
      return "ss";
    case U'&':
      return "+";
    case U'\u2013':
    case U'\u2014':
      return "-";
    case U'\u20AC':
      return "EUR";
    default:
      return {};
  }
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// 8 or 11 letters and digits, the first six letters.
bool bicValid(std::string_view bic) {
  // Lower case and outer blanks are tolerated here because upperBic takes care of both on writing.
  // "abcdef12" passes; "AB1DEF12" fails at index 2, where a digit comes too early.
  const std::string b = upperAscii(trimmedView(bic));
  if (b.size() != 8 && b.size() != 11) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const char c = b[i];
    const bool letter = c >= 'A' && c <= 'Z';
    if (!(letter || (i >= 6 && c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool blank(std::string_view s) { return trimSpace(s).empty(); }

std::string upperBic(std::string_view bic) { return upperAscii(trimSpace(bic)); }

std::string quotedCsv(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

const Decimal& maxAmount() {
  static const Decimal kMax = Decimal::parse("999999999.99");
  return kMax;
}

// Blanks of an identifier become hyphens: banks refuse blanks in ids.
std::string sepaId(std::string_view text) {
  std::string s = sepaText(text, kIdLength);
  std::replace(s.begin(), s.end(), ' ', '-');
  return s;
}

}  // namespace

std::string_view schemaName(SepaVersion v) {
  return v == SepaVersion::v09 ? "pain.001.001.09" : "pain.001.001.03";
}

std::string_view bicElement(SepaVersion v) { return v == SepaVersion::v09 ? "BICFI" : "BIC"; }

// Two passes: map each code point, then squeeze the blanks that unmapped characters leave behind.
// "Müller & Söhne" becomes "Mueller + Soehne", and "A*B" becomes "A B". The length counts after
// the mapping, since "ü" grows to two characters.
std::string sepaText(std::string_view text, std::size_t maxLength) {
  std::string mapped;
  mapped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCodePoint(text, i);
    if (std::string_view r = replacementOf(c); !r.empty())
      mapped += r;
    else
      mapped += inBasicSet(c) ? static_cast<char>(c) : ' ';
  }
  // Only blanks are left as white space: one between words, none outside.
  std::string out;
  out.reserve(mapped.size());
  for (char c : mapped) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  // The cut may fall right behind a blank, hence the trimming after it and not before. The text is
  // pure ASCII by now, so no character is split.
  if (out.size() > maxLength) out.resize(maxLength);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// spaceAt gives the byte length of the white space at i, or 0, so a blank of several bytes is
// skipped whole. Nothing else is dropped: hyphens and letters beyond ASCII stay in for ibanValid
// to judge.
std::string compactIban(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
      continue;
    }
    const char c = text[i++];
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::string formatIban(std::string_view text) {
  const std::string c = compactIban(text);
  std::string out;
  for (std::size_t i = 0; i < c.size(); i += 4) {
    if (i > 0) out += ' ';
    out += c.substr(i, 4);
  }
  return out;
}

// ---- TransferOrder ----

std::string TransferOrder::ibanCompact() const { return compactIban(iban); }

std::vector<std::string> TransferOrder::problems() const {
  std::vector<std::string> out;
  if (sepaText(name, kNameLength).empty()) out.emplace_back("Empfänger fehlt");
  if (!ibanValid(compactIban(iban))) out.emplace_back("IBAN ungültig");
  if (amount.sign() <= 0) out.emplace_back("Betrag muss größer 0 sein");
  if (amount > maxAmount()) out.emplace_back("Betrag zu groß");
  // A bank cannot pay fractions of a cent; rounding here would change the
  // amount the user approved.
  if (amount.significantScale() > 2) out.emplace_back("Betrag hat mehr als zwei Nachkommastellen");
  if (!blank(bic) && !bicValid(bic)) out.emplace_back("BIC ungültig");
  return out;
}

// Keeps the parts adding up to the amount. An invoice of 100 with a credit note of -20 has amount
// 80; setting 70 takes the invoice's share to 90, and 90 - 20 is 70 again. The difference needs
// the old amount, so that is overwritten last.
void TransferOrder::setAmount(const Decimal& next) {
  if (!expenseIds.empty()) {
    auto it = parts.find(expenseIds.front());
    if (it != parts.end()) it->second += next - amount;
  }
  amount = next;
}

// ---- SepaTransferFile ----

std::string sepaMessageId(const LocalDateTime& at) {
  return "KORVANE-" + std::to_string(at.toEpochMicros() / 1000);
}

Decimal SepaTransferFile::total() const {
  Decimal sum;
  for (const TransferOrder& o : orders) sum += o.amount;
  return sum;
}

Decimal SepaTransferFile::controlSum() const {
  Decimal sum;
  // Rounds each amount before adding. Two orders of 10.005 give 20.02 here, the sum of the written
  // 10.01 each, where total gives 20.01.
  for (const TransferOrder& o : orders) sum += roundHalfUp(o.amount);
  return sum;
}

std::vector<std::string> SepaTransferFile::problems() const {
  std::vector<std::string> out;
  if (orders.empty()) out.emplace_back("Keine Überweisung ausgewählt");
  if (!ibanValid(compactIban(debtorIban)))
    out.emplace_back("Eigene IBAN (Auftraggeberkonto) ungültig");
  // Unchecked, a mistyped BIC of the own account would only surface as a
  // file the bank refuses.
  if (!blank(debtorBic) && !bicValid(debtorBic))
    out.emplace_back("Eigene BIC (Auftraggeberkonto) ungültig");
  if (sepaText(debtorName, kNameLength).empty()) out.emplace_back("Name des Auftraggebers fehlt");
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const TransferOrder& o = orders[i];
    const std::string who = o.name.empty() ? "(ohne Namen)" : o.name;
    for (const std::string& p : o.problems())
      out.push_back(std::to_string(i + 1) + ". " + who + ": " + p);
  }
  return out;
}

std::string SepaTransferFile::_amt(const Decimal& amount) { return roundHalfUp(amount).toFixed(2); }

std::string SepaTransferFile::_esc(std::string_view text) { return escapeChars(text, "&<>'"); }

std::string SepaTransferFile::toXml() const {
  // Nothing is built until every check has passed, so the code below writes IBANs, BICs and
  // amounts without testing them again.
  if (std::vector<std::string> p = problems(); !p.empty()) {
    std::string message;
    for (const std::string& line : p) message += (message.empty() ? "" : "\n") + line;
    throw FormatError(message);
  }
  const std::string msgId = sepaId(messageId);
  const Date& d = createdAt.date();
  const std::string created =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", d.year, d.month, d.day, createdAt.hour(),
                  createdAt.minute(), createdAt.second());
  // All orders go into a single PmtInf block, so count and sum are the same in the group header
  // and in the block.
  const std::string count = std::to_string(orders.size());
  const std::string ctrlSum = _amt(controlSum());
  const std::string debtor = _esc(sepaText(debtorName, kNameLength));
  const std::string_view bicTag = bicElement(version);
  const std::string executionDay = executionDate.toIso();

  std::string x;
  x.reserve(1024 + orders.size() * 512);
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:";
  x += schemaName(version);
  x += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  x += "<CstmrCdtTrfInitn>\n";
  x += fmt::format(
      "<GrpHdr><MsgId>{}</MsgId><CreDtTm>{}</CreDtTm><NbOfTxs>{}</NbOfTxs><CtrlSum>{}</CtrlSum>"
      "<InitgPty><Nm>{}</Nm></InitgPty></GrpHdr>\n",
      _esc(msgId), created, count, ctrlSum, debtor);
  x += fmt::format(
      "<PmtInf><PmtInfId>{}-1</PmtInfId><PmtMtd>TRF</PmtMtd><BtchBookg>{}</BtchBookg>"
      "<NbOfTxs>{}</NbOfTxs><CtrlSum>{}</CtrlSum><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl>"
      "</PmtTpInf>",
      _esc(msgId), batchBooking ? "true" : "false", count, ctrlSum);
  // Version 09 wants the day inside a Dt element, because the field there may also hold a date
  // with time; version 03 takes the bare day.
  if (version == SepaVersion::v09)
    x += "<ReqdExctnDt><Dt>" + executionDay + "</Dt></ReqdExctnDt>";
  else
    x += "<ReqdExctnDt>" + executionDay + "</ReqdExctnDt>";
  x += fmt::format("<Dbtr><Nm>{}</Nm></Dbtr><DbtrAcct><Id><IBAN>{}</IBAN></Id></DbtrAcct>", debtor,
                   compactIban(debtorIban));
  // The schema demands a debtor's agent, so without a BIC it gets the NOTPROVIDED entry. The
  // creditor's agent further down is optional and is simply omitted.
  if (!blank(debtorBic))
    x += fmt::format("<DbtrAgt><FinInstnId><{0}>{1}</{0}></FinInstnId></DbtrAgt>", bicTag,
                     upperBic(debtorBic));
  else
    x += "<DbtrAgt><FinInstnId><Othr><Id>NOTPROVIDED</Id></Othr></FinInstnId></DbtrAgt>";
  x += "<ChrgBr>SLEV</ChrgBr>\n";
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const TransferOrder& o = orders[i];
    x += "<CdtTrfTxInf><PmtId><EndToEndId>";
    // Numbered from 1 like the lines of problems. A default message id has 21 characters for
    // present-day dates (8 plus 13 digits), so "-1" fits well within the 35.
    x += _esc(sepaId(messageId + "-" + std::to_string(i + 1)));
    x += "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">";
    x += _amt(o.amount);
    x += "</InstdAmt></Amt>";
    if (!blank(o.bic))
      x += fmt::format("<CdtrAgt><FinInstnId><{0}>{1}</{0}></FinInstnId></CdtrAgt>", bicTag,
                       upperBic(o.bic));
    x += "<Cdtr><Nm>";
    x += _esc(sepaText(o.name, kNameLength));
    x += "</Nm></Cdtr><CdtrAcct><Id><IBAN>";
    x += compactIban(o.iban);
    x += "</IBAN></Id></CdtrAcct>";
    if (!trimmedView(o.reference).empty()) {
      x += "<RmtInf><Ustrd>";
      x += _esc(sepaText(o.reference, kReferenceLength));
      x += "</Ustrd></RmtInf>";
    }
    x += "</CdtTrfTxInf>\n";
  }
  x += "</PmtInf>\n</CstmrCdtTrfInitn>\n</Document>\n";
  return x;
}

std::string SepaTransferFile::toCsv() const {
  std::string out = "beneficiary_name,iban,amount,currency,reference\n";
  for (const TransferOrder& o : orders) {
    out += quotedCsv(sepaText(o.name, kNameLength));
    out += ',';
    out += compactIban(o.iban);
    out += ',';
    out += _amt(o.amount);
    out += ",EUR,";
    out += quotedCsv(sepaText(o.reference, kReferenceLength));
    out += '\n';
  }
  return out;
}

// ---- proposals ----

namespace {

// The contact, or the supplier's name reduced to a to z and 0 to 9, so that
// "Müller GmbH" and "MÜLLER-GMBH" are one party.
std::string partyKey(const Expense& e) {
  // The prefixes keep a contact id from meeting a name. An expense with a contact and one without
  // are two parties even under the same supplier name. The bytes of umlauts drop out, so "Müller
  // GmbH" becomes "n:mllergmbh".
  if (e.contactId) return "c:" + *e.contactId;
  std::string key = "n:";
  for (char c : lowerText(e.supplierName))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  return key;
}

struct Credit {
  const Expense* expense;
  Decimal open;
};

}  // namespace

// Runs in three steps: split the expenses by sign into proposals and credits, sort the proposals
// by due date, then net. Netting has to wait for the full pass, since a credit note may come later
// in the input than its invoice. Credits of a party without a transfer yield nothing.
std::vector<TransferOrder> transferProposals(std::span<const Expense> expenses,
                                             std::span<const ContactRecord> contacts,
                                             bool includePrepared) {
  // Keys are views into the contacts' ids, valid because contacts outlives this local map. On a
  // duplicate id emplace keeps the first.
  std::unordered_map<std::string_view, const ContactRecord*> contactById;
  contactById.reserve(contacts.size());
  for (const ContactRecord& c : contacts) contactById.emplace(c.id, &c);

  std::vector<TransferOrder> proposals;
  // Runs parallel to proposals, so both must be appended together; the sort below therefore moves
  // indexes and leaves the two lists alone.
  std::vector<std::string> proposalParty;
  std::unordered_map<std::string, std::vector<Credit>> credits;
  for (const Expense& e : expenses) {
    // Applies to credit notes as well, so one already marked as prepared is not deducted a second
    // time.
    if (e.transferPreparedAt && !includePrepared) continue;
    const Decimal open = e.open();
    if (open.sign() < 0) {
      credits[partyKey(e)].push_back({&e, open});
      continue;
    }
    if (open.sign() == 0) continue;
    const ContactRecord* contact = nullptr;
    if (e.contactId)
      if (auto it = contactById.find(*e.contactId); it != contactById.end()) contact = it->second;
    TransferOrder o;
    o.name = contact && !contact->name.empty() ? contact->name : e.supplierName;
    o.iban = !e.iban.empty() ? e.iban : (contact ? contact->iban : std::string());
    o.bic = !e.bic.empty() ? e.bic : (contact ? contact->bic : std::string());
    o.reference = !e.paymentReference.empty() ? e.paymentReference
                  : !e.documentNumber.empty() ? "Rechnung " + e.documentNumber
                                              : std::string();
    o.amount = open;
    o.dueDate = e.dueDate;
    o.expenseIds = {e.id};
    o.parts = {{e.id, open}};
    proposals.push_back(std::move(o));
    proposalParty.push_back(partyKey(e));
  }

  std::vector<std::size_t> order(proposals.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& da = proposals[a].dueDate;
    const auto& db = proposals[b].dueDate;
    // Undated proposals go last. Two of them compare as equal, and the stable sort leaves them in
    // input order.
    if (!da || !db) return da.has_value() && !db.has_value();
    return da->date() < db->date();
  });

  std::vector<TransferOrder> out;
  out.reserve(proposals.size());
  for (std::size_t i : order) {
    TransferOrder& o = proposals[i];
    auto it = credits.find(proposalParty[i]);
    if (it != credits.end()) {
      // Moved out before erase, which destroys the entry. Erasing is what stops a later transfer
      // of the party from deducting the same notes again.
      std::vector<Credit> notes = std::move(it->second);
      credits.erase(it);  // the party's earliest transfer takes them all
      std::stable_sort(notes.begin(), notes.end(), [](const Credit& a, const Credit& b) {
        return a.expense->date.date() < b.expense->date.date();
      });
      for (const Credit& c : notes) {
        const Decimal reduced = o.amount + c.open;
        // A note that would bring the transfer to zero or below is passed over, and a smaller one
        // after it can still fit: 100 with notes of -100 and -30 skips the first and ends at 70.
        if (reduced.sign() <= 0) continue;
        o.amount = reduced;
        o.expenseIds.push_back(c.expense->id);
        o.parts[c.expense->id] = c.open;
        // Trimming removes the leading blank when there was no reference, and the trailing one
        // when the note has no number.
        o.reference =
            std::string(trimSpace(o.reference + " abzgl. Gutschrift " + c.expense->documentNumber));
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace korvane
