/*
 * Turns the booking groups of card answers into Transactions. parseCardBookings first has
 * checkCardAccount compare the account of a segment, then picks the element layout by segment type
 * and passes each group to cardBooking. The small helpers treat an absent element as none and
 * throw on a malformed currency or date, so one bad booking ends the whole call.
 */
#include "fints/src/v3/card_statements.h"

#include <algorithm>

#include "core/src/base/text.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

namespace {

// Element positions within one booking group. Each amount is followed by its currency and then its
// mark, so only the amount's position is stored.
struct Layout {
  std::size_t card, receiptDate, bookingDate, valueDate, originalAmount, amount, firstText,
      lastText, reference;
};

constexpr Layout kHikku{0, 1, 2, 4, 5, 9, 12, 19, 24};
constexpr Layout kDikku{0, 1, 2, 3, 4, 8, 11, 19, 21};
constexpr std::size_t kMaxText = 65'536;

using Text = std::optional<std::string>;

Text element(const Group& group, std::size_t i) {
  // Reading past the end gives none, so a bank may leave out trailing elements.
  if (i >= group.size() || group[i].isEmpty()) return std::nullopt;
  return group[i].text();
}

Text currencyIn(const Text& text) {
  if (!text) return std::nullopt;
  const std::string t = trimBlanks(*text);
  // A blank element is an error here, not a missing currency: only an absent one lets the caller
  // fall back to the account's.
  if (t.size() != 3 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    throw BankDataFormatException("Card answer with an invalid currency", *text);
  return t;
}

std::optional<Amount> signedAmount(const Text& text, const std::string& currency,
                                   const Text& mark) {
  if (!text) return std::nullopt;
  return parseUnsignedAmount(*text, currency).withMark(mark.value_or(""));
}

std::optional<Date> dateIn(const Text& text) {
  if (!text) return std::nullopt;
  const auto d = parseFintsDate(std::string_view(*text));
  if (!d) throw BankDataFormatException("Card booking with an invalid date", *text);
  return d;
}

Text nonBlank(const Text& text) {
  if (!text) return std::nullopt;
  std::string t = trimBlanks(*text);
  return t.empty() ? std::nullopt : Text(std::move(t));
}

std::size_t characters(const Text& text) {
  if (!text) return 0;
  return static_cast<std::size_t>(std::count_if(text->begin(), text->end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "ä" with its two
    // bytes is one character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void checkCardAccount(const Segment& segment, const Account& account) {
  const auto card = segment.text(1);
  if (!card) throw BankDataFormatException("Card answer without account");
  // Leading zeros do not matter: 00123 and 123 are the same card. An account without a number
  // matches nothing and is refused.
  if (!account.accountNumber ||
      withoutLeadingZeros(*account.accountNumber) != withoutLeadingZeros(*card))
    throw FinTsProtocolException(
        "The bank returned the bookings of another card account than the one asked for");
}

Transaction cardBooking(const Group& g, const Layout& l, const Account& account) {
  const std::size_t a = l.amount;
  // The group must reach the mark behind the amount: at least 12 elements for HIKKU, 11 for the
  // other layout.
  if (g.size() < a + 3)
    throw BankDataFormatException("Card booking with fewer than " + std::to_string(a + 3) +
                                  " elements");
  const Text currency = [&] {
    auto c = currencyIn(element(g, a + 1));
    return c ? c : account.currency;
  }();
  if (!currency) throw BankDataFormatException("Card booking without currency");
  const auto amount = signedAmount(element(g, a), *currency, element(g, a + 2));
  if (!amount) throw BankDataFormatException("Card booking without amount");
  const Text purchase = currencyIn(element(g, l.originalAmount + 1));
  // A purchase in another currency must state its amount: for HIKKU, USD in element 6 on a EUR
  // booking requires element 5. Without a mark of its own it takes that of the booked amount.
  if (purchase && *purchase != *currency) {
    Text mark = element(g, l.originalAmount + 2);
    if (!mark) mark = element(g, a + 2);
    if (!signedAmount(element(g, l.originalAmount), *purchase, mark))
      throw BankDataFormatException("Card booking with a currency of purchase but no amount in it");
  }
  std::string purpose;
  // Blank texts are skipped, so the parts are joined by exactly one blank.
  for (std::size_t i = l.firstText; i <= l.lastText; ++i) {
    const Text t = nonBlank(element(g, i));
    if (!t) continue;
    if (!purpose.empty()) purpose += ' ';
    purpose += *t;
  }
  const auto bookingDate = dateIn(element(g, l.bookingDate));
  auto valueDate = dateIn(element(g, l.valueDate));
  // A Transaction needs a value date, so the receipt date and then the booking date stand in for
  // it. The booking date itself may stay empty.
  if (!valueDate) valueDate = dateIn(element(g, l.receiptDate));
  if (!valueDate) valueDate = bookingDate;
  if (!valueDate) throw BankDataFormatException("Card booking without date");
  const Text reference = nonBlank(element(g, l.reference));
  const Text card = nonBlank(element(g, l.card));
  const Text purposeText = purpose.empty() ? Text() : Text(purpose);
  if (characters(purposeText) > kMaxText || characters(reference) > kMaxText ||
      characters(card) > kMaxText)
    throw BankDataFormatException("Card booking with a text over 65536 characters");
  Transaction t;
  t.amount = *amount;
  t.reference = reference;
  t.bookingDate = bookingDate;
  t.purpose = purposeText;
  t.valueDate = *valueDate;
  return t;
}

}  // namespace

std::vector<Transaction> parseCardBookings(const std::vector<const Segment*>& segments,
                                           const Account& account) {
  std::vector<Transaction> out;
  for (const Segment* s : segments) {
    checkCardAccount(*s, account);
    const Layout& layout = s->type() == "HIKKU" ? kHikku : kDikku;
    for (std::size_t i = 6; i < s->groupCount(); ++i) {
      // Checked before adding, so exactly 200000 bookings over all segments pass and the next one
      // throws.
      if (out.size() >= kMaxCardBookings)
        throw FormatError("More than 200000 statements and transactions");
      out.push_back(cardBooking(s->group(i), layout, account));
    }
  }
  return out;
}

}  // namespace korvane::fints
