/*
 * Keeps a text and its parsed blocks in step and serves one row per block, with the parsing left
 * to markdownBlocks and the inline markup to markdownInline.
 */
#include "ui/help/markdown_view.h"

#include "ui/common/qstr.h"

namespace korvane::ui {

void MarkdownView::setText(const QString& text) {
  // A text that gave no blocks passes this check and is parsed again, with a model reset and
  // textChanged, even when it is unchanged.
  if (text == text_ && !blocks_.empty()) return;
  beginResetModel();
  text_ = text;
  // Named so that the bytes outlive the view handed to markdownBlocks, whose blocks own their
  // strings.
  const QByteArray utf8 = text.toUtf8();
  blocks_ = markdownBlocks(std::string_view(utf8.constData(), utf8.size()));
  endResetModel();
  emit textChanged();
}

int MarkdownView::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant MarkdownView::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const MarkdownBlock& b = blocks_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KindRole:
      return QString::fromUtf8(markdownKindName(b.kind).data());
    case LevelRole:
      return b.level;
    case NumberRole:
      return QString::fromStdString(b.number);
    case RichRole:
      // Headings show "**" as typed.
      return b.kind == MarkdownBlock::Kind::heading ? htmlEscaped(b.text) : markdownInline(b.text);
    case SourceRole:
      return QString::fromStdString(b.text);
    default:
      return {};
  }
}

QHash<int, QByteArray> MarkdownView::roleNames() const {
  return {{KindRole, "kind"},
          {LevelRole, "level"},
          {NumberRole, "number"},
          {RichRole, "rich"},
          {SourceRole, "source"}};
}

}  // namespace korvane::ui
