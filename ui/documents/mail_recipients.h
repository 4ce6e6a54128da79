#pragma once

// Completing the address being typed into a mail recipient field from the
// firm's contacts.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/contact_record.h"

namespace korvane::ui {

struct MailSuggestion {
  std::string address;
  std::string label;
  bool operator==(const MailSuggestion&) const = default;
};

// Each contact's address, invoice address and persons' addresses, trimmed,
// without those lacking "@" and without repeats (case ignored; first wins).
template <class Contacts>
std::vector<MailSuggestion> mailSuggestions(const Contacts& contacts);

// The suggestions with their texts lowered once, so that every keystroke
// only compares.
class MailSuggestionIndex {
 public:
  explicit MailSuggestionIndex(std::vector<MailSuggestion> suggestions);
  // At most 8 for the last, unfinished entry of `text`; those whose address
  // or a word of their label starts with it first.
  std::vector<MailSuggestion> match(std::string_view text) const;

 private:
  struct Entry {
    std::string address;  // lower case
    std::string label;
    std::vector<std::string> words;
  };
  std::vector<MailSuggestion> suggestions_;
  std::vector<Entry> lowered_;
};

std::vector<MailSuggestion> matchMailSuggestions(const std::vector<MailSuggestion>& suggestions,
                                                 std::string_view text);
// The text with its unfinished entry replaced by `address` and ", ".
std::string applyMailSuggestion(std::string_view text, std::string_view address);

// What the QML recipient field asks while the user types.
class MailSuggestionsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the mail dialog")

 public:
  explicit MailSuggestionsModel(std::vector<MailSuggestion> suggestions, QObject* parent = nullptr)
      : QObject(parent), index_(std::move(suggestions)) {}
  // {address, label}
  Q_INVOKABLE QVariantList match(const QString& text) const;
  Q_INVOKABLE QString apply(const QString& text, const QString& address) const;

 private:
  MailSuggestionIndex index_;
};

}  // namespace korvane::ui
