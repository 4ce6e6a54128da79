#pragma once

// Small writers of the data model: the contacts as vCards, and the SHA-256
// digest of a file's content.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/model/contact_record.h"

namespace korvane {

// vCards 3.0, one for each contact and one for each named person of it, lines
// ending with CR LF and folded at 75 octets. Line ends inside values (CR LF,
// CR or LF) become "\n".
std::string contactsToVcf(const std::vector<ContactRecord>& contacts);

// 64 lower-case hexadecimal digits.
std::string fileSha256Hex(const Bytes& bytes);
std::string fileSha256Hex(std::string_view bytes);

}  // namespace korvane
