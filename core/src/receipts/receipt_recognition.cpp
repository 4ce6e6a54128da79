#include "core/src/receipts/receipt_recognition.h"

#include <string>

#include "core/src/base/text.h"

namespace korvane {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ibanValid(std::string_view text) {
  std::string iban;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
      continue;
    }
    char c = text[i++];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!isUpper(c) && !isDigit(c)) return false;
    iban += c;
  }
  if (iban.size() < 15 || iban.size() > 34) return false;
  if (!isUpper(iban[0]) || !isUpper(iban[1]) || !isDigit(iban[2]) || !isDigit(iban[3]))
    return false;
  if (iban.starts_with("DE") && iban.size() != 22) return false;
  // Digit by digit, so no number longer than the remainder ever arises.
  int rest = 0;
  auto feed = [&rest](int digits, int value) { rest = (rest * digits + value) % 97; };
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  for (char c : moved) {
    if (isDigit(c))
      feed(10, c - '0');
    else
      feed(100, c - 'A' + 10);
  }
  return rest == 1;
}

}  // namespace korvane
