#pragma once

// The object of a name anywhere below a view: in the object tree, in the
// visual tree (the rows of list views and repeaters) and inside popups.

#include <QObject>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QVariant>

namespace korvane::testing {

inline QObject* findItem(QObject* root, const QString& name, QSet<QObject*>& seen) {
  if (!root || seen.contains(root)) return nullptr;
  // A view's attached Window object leads to the whole window, not below the view.
  if (root->inherits("QQuickWindowAttached")) return nullptr;
  seen.insert(root);
  if (root->objectName() == name) return root;
  for (QObject* child : root->children())
    if (QObject* hit = findItem(child, name, seen)) return hit;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (QObject* hit = findItem(child, name, seen)) return hit;
  if (root->metaObject()->indexOfProperty("contentItem") >= 0)
    if (auto* content = root->property("contentItem").value<QQuickItem*>())
      if (QObject* hit = findItem(content, name, seen)) return hit;
  return nullptr;
}

inline QObject* findItem(QObject* root, const QString& name) {
  QSet<QObject*> seen;
  return findItem(root, name, seen);
}

}  // namespace korvane::testing
