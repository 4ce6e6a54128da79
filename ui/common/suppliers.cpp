#include "ui/common/suppliers.h"

#include <QVariantMap>
#include <string>

#include "core/src/base/text_case.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"

namespace korvane::ui {

QVariantList supplierSuggestions(const Store& store, const QString& text, int limit) {
  QVariantList out;
  if (limit <= 0) return out;
  const std::string lower = lowerText(text.toStdString());
  for (const ContactRecord& c : store.contacts) {
    if (c.role == ContactRole::customer) continue;
    if (!lower.empty() && lowerText(c.name).find(lower) == std::string::npos) continue;
    out << QVariantMap{{"id", qstr(c.id)}, {"name", qstr(c.name)}};
    if (out.size() >= limit) break;
  }
  return out;
}

}  // namespace korvane::ui
