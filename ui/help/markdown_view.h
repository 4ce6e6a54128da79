/*
 * Exposes a markdown text as a flat, read-only list: setting the text replaces the blocks as a
 * whole, and the view reads them back by role.
 */
#pragma once

// The list model of a markdown text's blocks for MarkdownView.qml.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "ui/help/markdown_blocks.h"

namespace korvane::ui {

// In QML `MarkdownBlocks`: MarkdownView.qml lays the blocks out.
class MarkdownView : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(MarkdownBlocks)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int count READ count NOTIFY textChanged)

 public:
  // Starts above Qt::UserRole, clear of the roles Qt defines; a new role also needs its case in
  // data and its name in roleNames.
  enum Role { KindRole = Qt::UserRole + 1, LevelRole, NumberRole, RichRole, SourceRole };

  explicit MarkdownView(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  QString text() const { return text_; }
  void setText(const QString& text);
  int count() const { return static_cast<int>(blocks_.size()); }
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  // Also tells that count may have changed.
  void textChanged();

 private:
  QString text_;
  std::vector<MarkdownBlock> blocks_;
};

}  // namespace korvane::ui
