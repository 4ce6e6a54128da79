#pragma once

// The supplier field's list, shared by the editors that book an expense.

#include <QString>
#include <QVariantList>

namespace korvane {
class Store;
}

namespace korvane::ui {

// Contacts that are not customers whose name holds the text in any case, as
// {id, name} in stored order; all of them for an empty text, at most `limit`.
QVariantList supplierSuggestions(const Store& store, const QString& text, int limit);

}  // namespace korvane::ui
