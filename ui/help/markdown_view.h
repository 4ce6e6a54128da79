#pragma once

// The small markdown of the manual and the legal texts, as a list of blocks:
// headings, paragraphs, tip boxes and list items, bold the only inline markup.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

struct MarkdownBlock {
  enum class Kind { heading, paragraph, tip, bullet, numbered };
  Kind kind = Kind::paragraph;
  int level = 0;       // headings: 1 to 3
  std::string number;  // numbered items: the digits as written
  std::string text;    // the source text, "**" kept
};

std::string_view markdownKindName(MarkdownBlock::Kind kind);
std::vector<MarkdownBlock> markdownBlocks(std::string_view text);
// Rich text of an inline run: split at "**", every second piece bold; the
// rest escaped so "<" and "&" show as typed. Line feeds become line breaks.
QString markdownInline(std::string_view text);

// In QML `MarkdownBlocks`: MarkdownView.qml lays the blocks out.
class MarkdownView : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(MarkdownBlocks)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int count READ count NOTIFY textChanged)

 public:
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
  void textChanged();

 private:
  QString text_;
  std::vector<MarkdownBlock> blocks_;
};

}  // namespace korvane::ui
