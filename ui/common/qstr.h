#pragma once

// The small text helpers every screen shares: model text (UTF-8) as a QString
// and back, trimmed and joined texts, bytes and typed decimals. Inline and in
// one place, so that screens compiled together never bring two of a name.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/decimal.h"

namespace korvane::ui {

inline QString qstr(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ss(const QString& s) { return s.toStdString(); }

inline QByteArray byteArrayOf(std::string_view s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The text as HTML, "<", ">", "&" and '"' escaped.
inline QString htmlEscaped(std::string_view s) { return qstr(s).toHtmlEscaped(); }

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Without leading and trailing blanks, tabs and line ends.
inline std::string trimmedText(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1));
}

// The parts with the separator between them; none while the text so far is
// empty, so leading empty parts leave no separator.
inline std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// One notice for a batch of files: what was done ("2 Dateien angehängt", or
// empty) and then each reason a file was left out, as sentences; so that no
// notice of the batch hides another.
inline std::string batchNotice(std::string done, const std::vector<std::string>& reasons) {
  for (const std::string& r : reasons)
    done += (done.empty() ? "" : done.ends_with('.') ? " " : ". ") + r;
  return done;
}

// A typed decimal ("." as its point), blanks around it ignored; none when
// empty or unreadable.
inline std::optional<Decimal> readDecimal(const QString& value) {
  Decimal d;
  if (value.trimmed().isEmpty() || !Decimal::tryParse(value.trimmed().toStdString(), d))
    return std::nullopt;
  return d;
}

}  // namespace korvane::ui
