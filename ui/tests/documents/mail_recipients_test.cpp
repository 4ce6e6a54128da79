/*
 * Checks how mail recipients are suggested from contacts, narrowed down by typed text and written
 * back into the field. Both tests start from the same three sample contacts. The suggestions built
 * from them are the input for matching, and the address of a match is what gets applied to the
 * text.
 */
#include <gtest/gtest.h>

#include "ui/documents/mail_recipients.h"

namespace korvane {
namespace {

using ui::MailSuggestion;

std::vector<ContactRecord> contacts() {
  ContactRecord mueller;
  mueller.name = "Müller Bau";
  // The blanks around the address must be gone in the suggestion.
  mueller.email = " info@mueller-bau.de ";
  mueller.invoiceEmail = "rechnung@mueller-bau.de";
  mueller.persons.push_back(
      {.firstName = "Anna", .lastName = "Schmidt", .email = "a.schmidt@mueller-bau.de"});
  mueller.persons.push_back({.firstName = "", .lastName = "Mustermann", .email = "MUM@kunde.de"});
  ContactRecord unnamed;
  unnamed.email = "ohne@name.de";
  unnamed.invoiceEmail = "buchhaltung@name.de";
  // Without an @ this address yields no suggestion.
  unnamed.persons.push_back({.firstName = " ", .lastName = "", .email = "keiner-at-name.de"});
  ContactRecord twice;
  twice.name = "Zweiter";
  // The same address as the first contact's, in capitals: the first one wins, so "Zweiter" appears
  // with its person alone.
  twice.email = "INFO@mueller-bau.de";
  twice.persons.push_back({.firstName = "Muriel", .lastName = "Kahn", .email = "kahn@zweiter.de"});
  return {mueller, unnamed, twice};
}

TEST(MailRecipients, SuggestionsFromContacts) {
  EXPECT_EQ(ui::mailSuggestions(contacts()),
            (std::vector<MailSuggestion>{
                {"info@mueller-bau.de", "Müller Bau"},
                {"rechnung@mueller-bau.de", "Müller Bau (Rechnungen)"},
                {"a.schmidt@mueller-bau.de", "Anna Schmidt, Müller Bau"},
                {"MUM@kunde.de", "Mustermann, Müller Bau"},
                {"ohne@name.de", "(ohne Namen)"},
                {"buchhaltung@name.de", "(ohne Namen) (Rechnungen)"},
                {"kahn@zweiter.de", "Muriel Kahn, Zweiter"},
            }));
}

TEST(MailRecipients, MatchingAndApplying) {
  auto s = ui::mailSuggestions(contacts());
  auto addresses = [&](std::string_view text) {
    std::vector<std::string> out;
    for (const auto& m : ui::matchMailSuggestions(s, text)) out.push_back(m.address);
    return out;
  };
  // Starting with "mu" (address or a label word) first, then containing it.
  EXPECT_EQ(addresses("Mu"),
            (std::vector<std::string>{"MUM@kunde.de", "kahn@zweiter.de", "info@mueller-bau.de",
                                      "rechnung@mueller-bau.de", "a.schmidt@mueller-bau.de"}));
  // What counts is the part after the last comma or semicolon; when it is empty, nothing is
  // suggested.
  EXPECT_TRUE(addresses("a@x.de, ").empty());
  EXPECT_TRUE(addresses("a@x.de;").empty());
  EXPECT_TRUE(addresses("").empty());
  // Typed before is not suggested again, whatever its case.
  EXPECT_EQ(addresses("MUM@KUNDE.DE; mum"), std::vector<std::string>{});
  // The second hit matches by its label "(ohne Namen)", not by its address.
  EXPECT_EQ(addresses("ohne"), (std::vector<std::string>{"ohne@name.de", "buchhaltung@name.de"}));
  std::vector<MailSuggestion> many;
  for (int i = 0; i < 20; ++i) many.push_back({"m" + std::to_string(i) + "@x.de", "M"});
  // Twenty entries match, but the list is capped at eight.
  EXPECT_EQ(ui::matchMailSuggestions(many, "m").size(), 8u);

  EXPECT_EQ(ui::applyMailSuggestion("mu", "MUM@kunde.de"), "MUM@kunde.de, ");
  // Just the part after the last separator is replaced. Earlier recipients keep their semicolon
  // and spacing, and the two blanks before "ka" become one.
  EXPECT_EQ(ui::applyMailSuggestion("a@x.de;b@y.de ,  ka", "kahn@zweiter.de"),
            "a@x.de;b@y.de , kahn@zweiter.de, ");
}

}  // namespace
}  // namespace korvane
