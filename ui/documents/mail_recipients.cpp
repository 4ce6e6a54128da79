/*
 * Collects mail addresses from contacts and completes the last entry of a recipient field in which
 * entries are separated by commas or semicolons. mailSuggestions() makes the list,
 * MailSuggestionIndex keeps it beside lowered texts and searches those, and the QML model converts
 * between Qt and standard strings. When a suggestion is picked, applyMailSuggestion() swaps it in
 * for the unfinished entry. Its trailing separator leaves the next entry empty, so match() then
 * offers nothing until more is typed.
 */
#include "ui/documents/mail_recipients.h"

#include <QVariantMap>
#include <algorithm>
#include <set>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane::ui {

namespace {

// Gives at least one piece, untrimmed: "x; y" becomes "x" and " y", "x," becomes "x" and an empty
// one. match() relies on this when it calls back().
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find_first_of(",;", start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string> labelWords(const std::string& lowered) {
  std::vector<std::string> words;
  std::string word;
  // Runs one step past the end so that the last word is stored too. "bau (rechnungen)" gives "bau"
  // and "rechnungen", so typing "rech" counts as the start of a word.
  for (std::size_t i = 0; i <= lowered.size(); ++i) {
    std::size_t space = i < lowered.size() ? spaceAt(lowered, i) : 0;
    bool cut = i == lowered.size() || space > 0 || lowered[i] == ',' || lowered[i] == '(' ||
               lowered[i] == ')';
    if (!cut) {
      word += lowered[i];
      continue;
    }
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has no specified content, so it is cleared before the next word is
    // gathered.
    word.clear();
    // A space may take several bytes; the loop's own ++i covers the first of them.
    if (space > 1) i += space - 1;
  }
  return words;
}

}  // namespace

template <class Contacts>
std::vector<MailSuggestion> mailSuggestions(const Contacts& contacts) {
  std::vector<MailSuggestion> out;
  std::set<std::string> seen;
  auto offer = [&](std::string_view address, std::string label) {
    std::string a(trimSpace(address));
    if (a.empty() || a.find('@') == std::string::npos) return;
    // The lowered address only serves as the key for finding repeats; the suggestion keeps its
    // spelling.
    if (!seen.insert(lowerText(a)).second) return;
    out.push_back({std::move(a), std::move(label)});
  };
  // The order decides which label survives: an invoice address equal to the contact's main one is
  // dropped, and the name without "(Rechnungen)" stays.
  for (const ContactRecord& c : contacts) {
    const std::string name = c.name.empty() ? "(ohne Namen)" : c.name;
    offer(c.email, name);
    offer(c.invoiceEmail, name + " (Rechnungen)");
    for (const auto& p : c.persons) {
      std::string person;
      for (std::string_view part : {trimSpace(p.firstName), trimSpace(p.lastName)}) {
        if (part.empty()) continue;
        if (!person.empty()) person += ' ';
        person += part;
      }
      offer(p.email, person.empty() ? name : person + ", " + name);
    }
  }
  return out;
}

// The template's body is in this file, so each container type that callers use needs its
// instantiation here, or linking fails.
template std::vector<MailSuggestion> mailSuggestions(const std::vector<ContactRecord>&);
template std::vector<MailSuggestion> mailSuggestions(const RecordList<ContactRecord>&);

MailSuggestionIndex::MailSuggestionIndex(std::vector<MailSuggestion> suggestions)
    : suggestions_(std::move(suggestions)) {
  // lowered_[i] belongs to suggestions_[i]; match() finds an index in one and reads the other with
  // it.
  lowered_.reserve(suggestions_.size());
  for (const auto& s : suggestions_) {
    std::string label = lowerText(s.label);
    lowered_.push_back({lowerText(s.address), label, labelWords(label)});
  }
}

std::vector<MailSuggestion> MailSuggestionIndex::match(std::string_view text) const {
  std::vector<std::string> parts = pieces(text);
  const std::string query = lowerText(trimSpace(parts.back()));
  if (query.empty()) return {};
  std::set<std::string> typed;
  // Addresses already entered before the last separator aren't offered again.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) typed.insert(lowerText(trimSpace(parts[i])));
  std::vector<std::size_t> first, rest;
  // Eight hits at the start end the search, since they fill the answer. A full rest doesn't,
  // because a later hit at a start still goes ahead of it.
  for (std::size_t i = 0; i < lowered_.size() && first.size() < 8; ++i) {
    const Entry& e = lowered_[i];
    if (typed.count(e.address)) continue;
    bool starts = e.address.rfind(query, 0) == 0 ||
                  std::any_of(e.words.begin(), e.words.end(),
                              [&](const std::string& w) { return w.rfind(query, 0) == 0; });
    if (starts)
      first.push_back(i);
    else if (rest.size() < 8 && (e.address.find(query) != std::string::npos ||
                                 e.label.find(query) != std::string::npos))
      rest.push_back(i);
  }
  std::vector<MailSuggestion> out;
  for (const auto* list : {&first, &rest})
    for (std::size_t i : *list)
      if (out.size() < 8) out.push_back(suggestions_[i]);
  return out;
}

std::vector<MailSuggestion> matchMailSuggestions(const std::vector<MailSuggestion>& suggestions,
                                                 std::string_view text) {
  // Lowers the whole list for a single query; for repeated queries keep a MailSuggestionIndex.
  return MailSuggestionIndex(suggestions).match(text);
}

std::string applyMailSuggestion(std::string_view text, std::string_view address) {
  // With "x; y" and the address "c@d" the text up to the semicolon stays and the result is "x;
  // c@d, ". With no separator the whole text is replaced.
  std::size_t last = text.find_last_of(",;");
  if (last == std::string_view::npos) return std::string(address) + ", ";
  return std::string(trimSpaceEnd(text.substr(0, last + 1))) + " " + std::string(address) + ", ";
}

QVariantList MailSuggestionsModel::match(const QString& text) const {
  QVariantList out;
  for (const auto& s : index_.match(text.toStdString()))
    out.push_back(QVariantMap{{"address", QString::fromStdString(s.address)},
                              {"label", QString::fromStdString(s.label)}});
  return out;
}

QString MailSuggestionsModel::apply(const QString& text, const QString& address) const {
  return QString::fromStdString(applyMailSuggestion(text.toStdString(), address.toStdString()));
}

}  // namespace korvane::ui
