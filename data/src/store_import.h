#pragma once

// A file's contacts or articles into the repository, whole or not at all:
// every row is checked first, then the new ones are written in one
// transaction with one change notice.

#include <cstddef>
#include <vector>

#include "core/src/model/article.h"
#include "core/src/model/contact_record.h"

namespace korvane {

class Store;

struct ImportCount {
  std::size_t imported = 0;
  std::size_t present = 0;  // rows that match a stored record or an earlier row
};

// A row is present when its number equals a contact's, or its name (in any
// case) and postcode do. The others get numbers and personal accounts as
// saving them one after another would; a refusal names the contact.
ImportCount importContacts(Store& store, const std::vector<ContactRecord>& rows);
// A row is present when its number equals an article's, or its name does in
// any case. The others are numbered as saveArticle numbers them.
ImportCount importArticles(Store& store, const std::vector<Article>& rows);

}  // namespace korvane
