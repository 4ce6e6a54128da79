#pragma once

// Small text functions for bytes and texts from banks: whatever character
// set their systems use, full-width digits typed by users, identifiers that
// logs must not show, and the entity references of the bank XML reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/base64.h"
#include "core/src/base/text.h"

namespace korvane::fints {

using korvane::decodeWindows1252;

// Bytes to text: a UTF-8 byte order mark is dropped; ASCII and valid UTF-8
// as they are; otherwise marked text as lenient UTF-8 and unmarked bytes as
// ISO 8859-1. Never fails.
std::string decodeBankText(std::string_view bytes);
// An XML document's bytes by the encoding its declaration names within the
// first 200 bytes (Windows-1252, ISO 8859-1), else decodeBankText.
std::string decodeXmlText(std::string_view bytes);
// Full-width forms U+FF01..U+FF5E as ASCII, the ideographic space as a blank.
std::string withAsciiForms(std::string_view text);
// "…" and the last four characters of a longer identifier; "…" alone else.
std::string maskedId(std::string_view text);
std::string withoutLeadingZeros(std::string_view text);
// The trimmed text as a decimal integer within ±(2^53 - 1), or none.
std::optional<std::int64_t> tryParseInt(std::optional<std::string_view> text);
// Every white-space character removed.
std::string withoutWhitespace(std::string_view text);
// Base64 across line breaks; throws FormatError like base64Decode.
Bytes decodeBase64Lines(std::string_view text);
// The five XML entities and numeric character references; anything else
// fails (FormatError for an unterminated reference, BankDataFormatException
// for an unknown entity or a bad character reference).
std::string decodeBankEntities(std::string_view text);

}  // namespace korvane::fints
