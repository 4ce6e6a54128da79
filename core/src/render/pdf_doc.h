#pragma once

// A small page-layout layer over cairo and pango for every PDF the program writes.
//
// A document is a list of blocks that flow over as many pages as they need. Blocks are
// immutable values shared by pointer: text paragraphs (pango shapes and breaks the lines),
// spacers, rules, images, rows of side-by-side blocks, runs of blocks that wrap like words,
// boxes with padding, frame and background, tables whose header row repeats on every page,
// links and custom drawings. Text,
// columns, boxes and tables split between pages; rows, images and `keepTogether` blocks move
// whole to the next page, unless they are taller than a page, in which case they split too
// rather than being lost.
//
// Each page gets a background (drawn over the whole sheet, ignoring the margins), a header at
// the top margin and a footer at the bottom margin. Their callbacks receive the page number and
// the page count, so "Seite 2 von 5" is a plain text block: the body is laid out first, then
// every page is drawn knowing the count.
//
// Units are PDF points (1/72 inch); `mm()` converts. y grows downwards from the top edge.
//
//   pdf::Document doc(fonts, {.margins = pdf::Insets::all(pdf::mm(20))});
//   doc.footer([](const pdf::PageInfo& p) {
//     return pdf::text(fmt::format("Seite {} von {}", p.page, p.pageCount),
//                      {.size = 7, .align = pdf::Align::right});
//   });
//   doc.add(pdf::text("Rechnung 2024-17", {.size = 15, .bold = true}));
//   std::string bytes = doc.renderPdf();
//
// A block tree is laid out by one document at a time; rendering is otherwise free of shared
// state, so documents may be rendered on several threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace korvane::pdf {

inline constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double mm(double millimetres) { return millimetres * kPtPerMm; }
inline constexpr double kA4Width = 210 * kPtPerMm;
inline constexpr double kA4Height = 297 * kPtPerMm;

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
  static Color rgb(std::uint32_t rrggbb);  // 0x616161
  static Color argb(std::uint32_t aarrggbb);
  friend bool operator==(const Color&, const Color&) = default;
};

enum class Align { left, center, right };
enum class VAlign { top, middle, bottom };

struct Insets {
  double top = 0, right = 0, bottom = 0, left = 0;
  static Insets all(double v) { return {v, v, v, v}; }
  static Insets symmetric(double vertical, double horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
};

// The font files of a document. Each face's family and weight are read from its file and only
// these files (and the fallbacks, for characters the two lack) are used, whatever else the
// machine has installed. cairo embeds the glyphs used as subsets.
struct Fonts {
  std::string regularFile{};
  std::string boldFile{};
  std::vector<std::string> fallbackFiles{};
};

// A run of text within a paragraph; unset fields take the paragraph's style.
struct Span {
  std::string text{};
  bool bold = false;
  std::optional<Color> color = std::nullopt;
  std::optional<double> size = std::nullopt;
  bool underline = false;
};

struct TextStyle {
  double size = 10;
  bool bold = false;
  Color color{};
  double lineSpacing = 0;  // extra points between the lines of a paragraph
  Align align = Align::left;
  bool singleLine = false;   // never wrap; too long a line is cut with "…"
  bool shrinkToFit = false;  // single line, made smaller (never larger) to fit the width
  bool tabular = false;      // digits of one width, so figures line up in a column
  // Above 0: at most this many lines, the last one cut with "…". Line breaks in the text
  // become blanks, so the limit holds for the whole paragraph (table cells of fixed height).
  int maxLines = 0;
};

// Decoded images beyond this many pixels are refused before decoding (a 300 dpi A4 letterhead
// has under 9 million), so a hostile file cannot exhaust memory.
inline constexpr std::int64_t kMaxImagePixels = 40'000'000;

// A decoded PNG or JPEG, shared by every block that shows it (embedded once per PDF). A JPEG
// keeps the orientation its EXIF block records: it is drawn turned as a viewer shows it,
// while its bytes go into the PDF unchanged.
class Image {
 public:
  // Decodes the bytes; returns null when they are no PNG or JPEG this layer can read, with
  // the German reason in `error`. Callers leave the image out instead of failing the document.
  static std::shared_ptr<const Image> decode(std::string_view bytes, std::string* error = nullptr);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const { return width_; }    // pixels as stored
  int height() const { return height_; }  // pixels as stored
  // EXIF orientation, 1 to 8 (1: as stored; always 1 for PNGs).
  int orientation() const { return orientation_; }
  // The size as shown: width and height swapped when the orientation turns by a quarter.
  int displayWidth() const;
  int displayHeight() const;
  cairo_surface_t* surface() const { return surface_; }

 private:
  Image(cairo_surface_t* surface, int width, int height, int orientation = 1)
      : surface_(surface), width_(width), height_(height), orientation_(orientation) {}
  cairo_surface_t* surface_;
  int width_;
  int height_;
  int orientation_;
};
using ImagePtr = std::shared_ptr<const Image>;

class LayoutContext;  // fonts and the pango context of one document being rendered

struct Point {
  double x = 0, y = 0;
};

struct Size {
  double width = 0, height = 0;
};

// How a path is painted: filled first (a colour's alpha is the fill opacity), then stroked.
struct PathStyle {
  std::optional<Color> fill = std::nullopt;
  std::optional<Color> stroke = std::nullopt;
  double strokeWidth = 1;
  bool roundJoins = false;  // round joins and caps instead of mitred, butt ones
};

// Drawing on one page. Coordinates are points from the sheet's top-left corner.
class Canvas {
 public:
  Canvas(LayoutContext& ctx, cairo_t* cr) : ctx_(ctx), cr_(cr) {}
  void line(double x1, double y1, double x2, double y2, double width, const Color& color);
  void rect(double x, double y, double w, double h, std::optional<Color> fill,
            std::optional<Color> stroke = std::nullopt, double strokeWidth = 1);
  // A path through the points, closed back to the first when `closed`.
  void path(const std::vector<Point>& points, bool closed, const PathStyle& style);
  void circle(double cx, double cy, double radius, const PathStyle& style);
  // The image as shown (turned by its orientation), stretched to the box (aspect ratio as
  // the box gives it).
  void image(const Image& img, double x, double y, double w, double h);
  // A paragraph `width` wide with its top at y; returns its height.
  double text(double x, double y, double width, const std::vector<Span>& spans,
              const TextStyle& style);
  // The size of the paragraph on one line per line break, without a width limit.
  Size measure(const std::vector<Span>& spans, const TextStyle& style);
  cairo_t* cairo() const { return cr_; }
  LayoutContext& context() const { return ctx_; }

 private:
  LayoutContext& ctx_;
  cairo_t* cr_;
};

class Block;
using BlockPtr = std::shared_ptr<const Block>;

// Result of fitting a block into the space left on a page: `head` goes on this page (null when
// nothing fits), `rest` continues on the next (null when the whole block was placed).
struct Split {
  BlockPtr head;
  BlockPtr rest;
};

class Block : public std::enable_shared_from_this<Block> {
 public:
  virtual ~Block() = default;
  virtual double height(LayoutContext& ctx, double width) const = 0;
  // `atPageTop`: the block starts a page, so it must place something even if it does not fit.
  // The default keeps the block whole.
  virtual Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const;
  virtual void draw(Canvas& canvas, double x, double y, double width) const = 0;
  virtual bool isPageBreak() const { return false; }
  // The width the block's content asks for when nothing limits it: a paragraph's longest
  // line, an image's box, a box's child with padding. Blocks that take whatever width they
  // get (rules, tables, spacers, drawings) answer 0.
  virtual double naturalWidth(LayoutContext& ctx) const;
};

// --- Blocks --------------------------------------------------------------------------------

BlockPtr text(std::string text, TextStyle style = {});
BlockPtr text(std::vector<Span> spans, TextStyle style = {});
BlockPtr spacer(double height);
// A horizontal rule across the block's width, vertically centred in `boxHeight`
// (at least its thickness).
BlockPtr rule(double thickness, Color color, double boxHeight = 0);

struct ImageBox {
  double width = 0;        // 0: the available width
  double height = 0;       // 0: as the image's aspect ratio gives it at `width`
  bool keepAspect = true;  // false: stretched to the box
  Align align = Align::left;
  VAlign valign = VAlign::middle;
};
// An image fitted into its box. A null image gives an empty block of the box's height.
BlockPtr image(ImagePtr img, ImageBox box = {});

// Blocks one below the other, `gap` points apart; splits between and inside its children.
BlockPtr column(std::vector<BlockPtr> children, double gap = 0);

// Side-by-side blocks, aligned as `valign` says; the row is as tall as its tallest item.
struct RowItem {
  BlockPtr block{};
  double width = 0;  // fixed width in points; 0: a share of the width left over
  double flex = 1;   // the share, when `width` is 0
  // As wide as the block's natural width (at most the row's width), e.g. a text at the
  // right of a row whose left part takes the rest.
  bool hug = false;
};
BlockPtr row(std::vector<RowItem> items, double gap = 0, VAlign valign = VAlign::top);

// Blocks side by side at their natural widths (at most the full width), wrapping into a new
// run, `runGap` below, when the next one no longer fits, as words in a paragraph. A run is as
// tall as its tallest block; page breaks fall between runs.
BlockPtr wrap(std::vector<BlockPtr> children, double gap = 0, double runGap = 0);

struct BoxStyle {
  Insets padding{};
  std::optional<Color> background = std::nullopt;
  std::optional<Color> border = std::nullopt;
  double borderWidth = 0;
  double width = 0;  // 0: the available width; else the box's width, placed by `align`
  Align align = Align::left;
  bool keepTogether = false;
};
// A box around a block; split across pages each part keeps padding, frame and background.
BlockPtr box(BlockPtr child, BoxStyle style = {});
// Moves to the next page whole instead of splitting (split only when taller than a page).
BlockPtr keepTogether(BlockPtr child);
// At least `height` tall: the block at the top, empty space below it.
BlockPtr minHeight(BlockPtr child, double height);
// Ends the page; the next block starts a new one.
BlockPtr pageBreak();
// A drawing of fixed height; `paint` gets the top-left corner and the width.
BlockPtr custom(double height, std::function<void(Canvas&, double x, double y, double w)> paint);
// The block as a link to `uri`: the area it draws on is clickable in a viewer.
BlockPtr link(BlockPtr child, std::string uri);

// A table. Column widths are fixed or flexible shares; cells are blocks. The header row is
// repeated at the top of every page the table continues on. A short row that does not fit
// moves to the next page; a long one (or one taller than a page) fills the rest of the page
// and continues on the next, so no page is left empty above it and no text is ever cut. The
// rule below the rows is left out at the bottom of a page the table continues from.
struct TableColumn {
  double width = 0;  // fixed width in points; 0: share of what the fixed ones leave
  double flex = 1;
};
struct TableStyle {
  Insets cellPadding = Insets::all(4);
  Insets headerPadding = Insets::all(4);
  std::optional<Color> headerBackground = std::nullopt;
  double headerRule = 0;  // thickness of the rule below the header row (0: none)
  Color headerRuleColor{};
  double rowRule = 0;  // thickness of the rule below each row (0: none)
  Color rowRuleColor{};
  VAlign headerVAlign = VAlign::middle;
  VAlign rowVAlign = VAlign::top;
  bool repeatHeader = true;
};
struct Table {
  std::vector<TableColumn> columns{};
  std::vector<BlockPtr> header{};  // empty: no header row; null cells are empty
  std::vector<std::vector<BlockPtr>> rows{};
  TableStyle style{};
};
BlockPtr table(Table t);

// --- Document ------------------------------------------------------------------------------

struct PageInfo {
  int page = 1;  // counted from 1
  int pageCount = 1;
};

struct PageSetup {
  double width = kA4Width;
  double height = kA4Height;
  Insets margins = Insets::all(mm(20));
};

// The document information cairo writes; the PDF/A step (pdfa.h) replaces it anyway.
struct PdfInfo {
  std::string title{};
  std::string author{};
  std::string subject{};
  std::string creator = "Korvane";
};

class Document {
 public:
  explicit Document(Fonts fonts, PageSetup page = {});

  // Drawn first on every page, over the whole sheet.
  Document& background(std::function<void(Canvas&, const PageInfo&)> paint);
  // At the top and the bottom margin of every page; return null for none on a page.
  Document& header(std::function<BlockPtr(const PageInfo&)> make);
  Document& footer(std::function<BlockPtr(const PageInfo&)> make);
  Document& add(BlockPtr block);
  Document& add(std::vector<BlockPtr> blocks);

  // Lays the blocks out and writes the PDF. Throws StateError when the fonts cannot be loaded
  // or cairo fails.
  std::string renderPdf(const PdfInfo& info = {}) const;
  // Pages of the last render.
  int pageCount() const { return lastPageCount_; }

 private:
  Fonts fonts_;
  PageSetup page_;
  std::function<void(Canvas&, const PageInfo&)> background_;
  std::function<BlockPtr(const PageInfo&)> header_;
  std::function<BlockPtr(const PageInfo&)> footer_;
  std::vector<BlockPtr> body_;
  mutable int lastPageCount_ = 0;
};

}  // namespace korvane::pdf
