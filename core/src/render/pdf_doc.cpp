/*
 * Turns a tree of layout blocks into a PDF held in a string, with pango shaping the text and cairo
 * drawing it. A block reports its height for a given width, can be split at a page edge into a
 * head and a rest, and draws itself on a Canvas. Document::renderPdf paginates the body first,
 * repeats that while the page count changes header or footer heights, and only then draws.
 * Measuring and drawing share one LayoutContext, so what was measured is what appears on the page.
 * Blocks do not change their content once built: a split makes new blocks or hands back the same
 * one, and the mutable members are caches of measurements.
 */
#include "core/src/render/pdf_doc.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/src/base/errors.h"
#include "core/src/files/exif.h"

namespace korvane::pdf {

namespace {

// Added to the available height when testing whether something fits, so that rounding in summed
// heights does not push out a block that fits exactly.
constexpr double kEps = 0.01;  // points; below what anyone can see
// A table row taller than this may start at the bottom of a page and continue on the next,
// when at least kMinRowPart of it fits; shorter rows stay together.
constexpr double kLongRow = 72;
// With 40 points of room a 100 point row starts on this page and continues on the next; with 30
// points it moves whole, unless it already stands at the top of a page.
constexpr double kMinRowPart = 36;

// Rounds to the nearest unit instead of truncating: 10.5 points are 10752 units at pango's 1024
// units per point.
int pangoUnits(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
double points(int units) { return static_cast<double>(units) / PANGO_SCALE; }

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// U+FDD0 to U+FDEF and the last two code points of every plane: pango lays
// them out, but cairo refuses the text of the page ("input string not valid
// UTF-8"), and with it the whole PDF.
bool noncharacter(gunichar c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The text as cairo takes it: bad UTF-8 (which would make pango drop the rest
// of a text) as U+FFFD, noncharacters dropped, as the e-invoice drops them.
std::string pdfText(std::string s) {
  // With an explicit length glib also counts a NUL byte as invalid and replaces it, so the
  // repaired copy has no NUL inside and can be assigned as a C string without losing its tail. The
  // loops below step by whole characters and rely on valid UTF-8, so this has to come first.
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    s = fixed;
    g_free(fixed);
  }
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  auto next = [](const char* p) { return static_cast<const char*>(g_utf8_next_char(p)); };
  // Looks for the first noncharacter; text without one is returned as it is, and the second string
  // is built only when something has to be dropped.
  const char* p = begin;
  while (p < end && !noncharacter(g_utf8_get_char(p))) p = next(p);
  if (p == end) return s;
  // Everything before the first noncharacter is known to be good and is copied in one go; the loop
  // then filters the remainder.
  std::string out(begin, p);
  for (; p < end; p = next(p))
    if (!noncharacter(g_utf8_get_char(p))) out.append(p, next(p));
  return out;
}

// The offset that puts an item into its box, where `space` is the box size minus the item size: an
// item 40 wide in a box of 100 leaves 60, so it starts at 0, 30 or 60.
double alignOffset(Align a, double space) {
  switch (a) {
    case Align::left:
      return 0;
    case Align::center:
      return space / 2;
    case Align::right:
      return space;
  }
  return 0;
}

double valignOffset(VAlign a, double space) {
  switch (a) {
    case VAlign::top:
      return 0;
    case VAlign::middle:
      return space / 2;
    case VAlign::bottom:
      return space;
  }
  return 0;
}

// The family name and weight a font file declares about itself. Pango selects fonts by
// description, not by file, so these are what leads it back to the given file.
struct FaceInfo {
  std::string family;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
};

// Reads the face at index 0 of the file and its first family name. Throws if fontconfig cannot
// parse the file; a missing weight counts as normal.
FaceInfo queryFace(const std::string& file) {
  int count = 0;
  FcPattern* p =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
  if (!p) throw StateError("Schriftdatei kann nicht gelesen werden: " + file);
  FaceInfo info;
  FcChar8* family = nullptr;
  // The string belongs to the pattern, so it is copied before the pattern is destroyed below.
  if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) {
    info.family = reinterpret_cast<const char*>(family);
  }
  int weight = FC_WEIGHT_REGULAR;
  // Fontconfig has its own weight scale, pango uses the OpenType one: 80 becomes 400 for regular,
  // 200 becomes 700 for bold.
  if (FcPatternGetInteger(p, FC_WEIGHT, 0, &weight) == FcResultMatch) {
    info.weight = static_cast<PangoWeight>(FcWeightToOpenType(weight));
  }
  FcPatternDestroy(p);
  return info;
}

}  // namespace

// --- Colours -------------------------------------------------------------------------------

Color Color::rgb(std::uint32_t v) {
  // 0xFF8000 gives red 1.0, green 128/255 or about 0.502, and blue 0. The top byte is ignored and
  // the colour is opaque.
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0};
}

// The top byte is the alpha, so 0x80FF0000 is a half transparent red, and a value written without
// a top byte is fully transparent.
Color Color::argb(std::uint32_t v) {
  Color c = rgb(v);
  c.a = ((v >> 24) & 0xFF) / 255.0;
  return c;
}

// --- Layout context ------------------------------------------------------------------------

class LayoutContext {
 public:
  // Starts from an empty fontconfig configuration and adds just the given files, so the result
  // does not depend on the fonts installed on the machine. Styles name the regular or bold family;
  // the fallback files are there for pango to take glyphs from that those two lack.
  explicit LayoutContext(const Fonts& fonts) {
    FcInit();
    config_ = FcConfigCreate();
    std::vector<std::string> files{fonts.regularFile, fonts.boldFile};
    files.insert(files.end(), fonts.fallbackFiles.begin(), fonts.fallbackFiles.end());
    for (const auto& f : files) {
      // A destructor does not run for an object whose constructor throws, so the configuration is
      // released here before leaving.
      if (!FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(f.c_str()))) {
        FcConfigDestroy(config_);
        throw StateError("Schriftdatei kann nicht geladen werden: " + f);
      }
    }
    regular_ = queryFace(fonts.regularFile);
    bold_ = queryFace(fonts.boldFile);
    // The font map is asked for by type because the cast on the next line needs the fontconfig
    // based one, while the default map of a platform may be of another kind.
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    pango_ = pango_font_map_create_context(fontMap_);
    pango_cairo_context_set_resolution(pango_, 72);  // a font size in points is in user units
    // Unhinted metrics: what is measured here is what cairo draws into the PDF.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_, fo);
    cairo_font_options_destroy(fo);
    // Otherwise pango rounds glyph positions to whole device units, which are whole points here,
    // and letter spacing would be visibly uneven.
    pango_context_set_round_glyph_positions(pango_, FALSE);
  }

  ~LayoutContext() {
    g_object_unref(pango_);
    g_object_unref(fontMap_);
    FcConfigDestroy(config_);
  }
  // The object owns raw references; a copy would release them a second time.
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  // A new layout (the caller unrefs it); width <= 0 means unbounded.
  PangoLayout* layout(const std::vector<Span>& spans, const TextStyle& style, double width,
                      double scale = 1.0) {
    // Joins the spans into one text, so lines break across span borders as in running text, and
    // puts each span's look on its byte range. For the spans "Total " and "42" the second one
    // covers bytes 6 to 8. `scale` multiplies the base size and the sizes set on spans alike.
    PangoLayout* l = pango_layout_new(pango_);
    std::string all;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const auto& s : spans) {
      auto start = static_cast<guint>(all.size());
      // Text blocks hold their spans cleaned already (their cuts count in
      // these bytes); texts drawn straight onto the canvas are cleaned here.
      all += pdfText(s.text);
      auto end = static_cast<guint>(all.size());
      // A span that is empty, or empty after cleaning, covers no bytes and needs no attributes.
      if (start == end) continue;
      // Indices are bytes, not characters, with the end exclusive. The list takes ownership of the
      // attribute.
      auto add = [&](PangoAttribute* a) {
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
      };
      // True just for a bold span in a regular style. In a bold style the base description already
      // has the bold face, and a span without the flag stays bold there. The family is set along
      // with the weight because the bold file may declare a different family name.
      if (s.bold != style.bold && s.bold) {
        add(pango_attr_family_new(bold_.family.c_str()));
        add(pango_attr_weight_new(bold_.weight));
      }
      if (s.color) {
        // Pango takes 16 bit channels, so 0.5 becomes 32767. Its foreground colour carries no
        // alpha, which is why the alpha is an attribute of its own.
        add(pango_attr_foreground_new(static_cast<guint16>(s.color->r * 65535),
                                      static_cast<guint16>(s.color->g * 65535),
                                      static_cast<guint16>(s.color->b * 65535)));
        add(pango_attr_foreground_alpha_new(static_cast<guint16>(s.color->a * 65535)));
      }
      if (s.size) add(pango_attr_size_new(pangoUnits(*s.size * scale)));
      if (s.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    // A line limit means something only where lines wrap, so without a width it is ignored.
    const bool limited = style.maxLines > 0 && width > 0;
    // pango counts the limit per paragraph; one byte for another keeps the spans' offsets.
    if (limited)
      std::replace_if(
          all.begin(), all.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    if (style.tabular && !all.empty()) {
      // No kerning either: a font without tabular figures kerns pairs such as "11".
      PangoAttribute* a = pango_attr_font_features_new("tnum=1,kern=0");
      a->start_index = 0;
      a->end_index = static_cast<guint>(all.size());
      pango_attr_list_insert(attrs, a);
    }
    const FaceInfo& face = style.bold ? bold_ : regular_;
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.family.c_str());
    pango_font_description_set_weight(desc, face.weight);
    pango_font_description_set_size(desc, pangoUnits(style.size * scale));
    pango_layout_set_font_description(l, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(l, all.data(), static_cast<int>(all.size()));
    // The indices refer to the text set just before. The layout keeps its own reference to the
    // list, so the local one can be dropped.
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    // Without this call the width stays unbounded and lines end only at line breaks in the text.
    // The wrap mode breaks between words, and inside a word that is wider than the line.
    if (width > 0) {
      pango_layout_set_width(l, pangoUnits(width));
      pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }
    // Ellipsizing takes effect only with a width set. With pango's default height it leaves one
    // line per paragraph. A shrunk line keeps it too, for the case that it ends up a trace too
    // wide after rounding.
    if (style.singleLine || style.shrinkToFit || limited) {
      pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
    }
    // A negative height counts lines instead of units: -3 allows three lines and puts the ellipsis
    // in the third.
    if (limited) pango_layout_set_height(l, -style.maxLines);
    pango_layout_set_spacing(l, pangoUnits(style.lineSpacing));
    pango_layout_set_alignment(l, style.align == Align::right    ? PANGO_ALIGN_RIGHT
                                  : style.align == Align::center ? PANGO_ALIGN_CENTER
                                                                 : PANGO_ALIGN_LEFT);
    return l;
  }

  // As `layout`, with a shrink-to-fit line made smaller until it fits.
  PangoLayout* fitted(const std::vector<Span>& spans, const TextStyle& style, double width) {
    // Measures the text unbounded first, then lays it out again with all sizes scaled down. Text
    // 200 wide in a width of 150 gets the scale 0.75, so 12 points become 9. Text that fits keeps
    // its size; nothing is enlarged. The caller owns the returned layout, as with `layout`.
    if (!style.shrinkToFit || width <= 0) return layout(spans, style, width);
    PangoLayout* natural = layout(spans, style, 0);
    int w = 0;
    pango_layout_get_size(natural, &w, nullptr);
    g_object_unref(natural);
    // The width is positive here, so the division happens only when the measured width is larger
    // still and cannot be zero.
    double scale = points(w) > width ? width / points(w) : 1.0;
    return layout(spans, style, width, scale);
  }

 private:
  FcConfig* config_ = nullptr;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* pango_ = nullptr;
  FaceInfo regular_;
  FaceInfo bold_;
};

namespace {

// Holds the one reference that `layout` and `fitted` hand out and releases it at the end of the
// scope, also when an exception passes through.
struct LayoutRef {
  PangoLayout* l;
  explicit LayoutRef(PangoLayout* layout) : l(layout) {}
  ~LayoutRef() { g_object_unref(l); }
  LayoutRef(const LayoutRef&) = delete;
  LayoutRef& operator=(const LayoutRef&) = delete;
  // Uses the logical extents, which cover full line heights, and not the ink. A text without
  // visible glyphs therefore still takes up a line.
  double height() const {
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    return points(logical.height);
  }
};

}  // namespace

// --- Canvas --------------------------------------------------------------------------------

void Canvas::line(double x1, double y1, double x2, double y2, double width, const Color& color) {
  // Colour and line width are undone by the restore, so they do not leak into the next drawing.
  // The stroke is centred on the coordinates: at y = 100 a width of 1 covers 99.5 to 100.5, so
  // callers who need it inside a strip pass the strip's middle.
  cairo_save(cr_);
  setSource(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::rect(double x, double y, double w, double h, std::optional<Color> fill,
                  std::optional<Color> stroke, double strokeWidth) {
  cairo_save(cr_);
  if (fill) {
    setSource(cr_, *fill);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  // Comes after the fill, which covers the same area and would hide it. With a stroke of 2 on a
  // box of 100 by 50 the path is 98 by 48 and starts 1 point in, so the paint ends exactly at the
  // box edges.
  if (stroke && strokeWidth > 0) {
    setSource(cr_, *stroke);
    cairo_set_line_width(cr_, strokeWidth);
    // The stroke lies inside the box, so a frame never reaches beyond it.
    cairo_rectangle(cr_, x + strokeWidth / 2, y + strokeWidth / 2, w - strokeWidth,
                    h - strokeWidth);
    cairo_stroke(cr_);
  }
  cairo_restore(cr_);
}

namespace {

// Fills, then strokes the current path as the style says, and clears it.
void paintPath(cairo_t* cr, const PathStyle& style) {
  // The fill preserves the path because the stroke below uses the same one.
  if (style.fill) {
    setSource(cr, *style.fill);
    cairo_fill_preserve(cr);
  }
  if (style.stroke && style.strokeWidth > 0) {
    setSource(cr, *style.stroke);
    // Width, joins and caps stay set on the context, so callers wrap this function in a save and
    // restore.
    cairo_set_line_width(cr, style.strokeWidth);
    if (style.roundJoins) {
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    }
    cairo_stroke_preserve(cr);
  }
  // The path is not part of what cairo_save and cairo_restore cover; left in place, it would be
  // joined to whatever is drawn next.
  cairo_new_path(cr);
}

}  // namespace

void Canvas::path(const std::vector<Point>& points, bool closed, const PathStyle& style) {
  // The first point is read without a further check below, so an empty list has to leave here.
  if (points.empty()) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  // Closing joins the last point to the first with a proper corner; merely returning to the first
  // point would leave two line ends there.
  if (closed) cairo_close_path(cr_);
  paintPath(cr_, style);
  cairo_restore(cr_);
}

void Canvas::circle(double cx, double cy, double radius, const PathStyle& style) {
  cairo_save(cr_);
  // With a current point left over, cairo_arc would first draw a line from it to the start of the
  // arc.
  cairo_new_path(cr_);
  cairo_arc(cr_, cx, cy, radius, 0, 2 * std::numbers::pi);
  cairo_close_path(cr_);
  paintPath(cr_, style);
  cairo_restore(cr_);
}

namespace {

// Maps the unit square of the stored pixels onto the unit square as shown, for each EXIF
// orientation: (s, t) = (xx·u + xy·v + x0, yx·u + yy·v + y0).
cairo_matrix_t orientationMatrix(int orientation) {
  // cairo_matrix_init takes its values in the order xx, yx, xy, yy, x0, y0, which is not the order
  // in which the formula above reads. The offsets of 1 move a mirrored or turned square back to
  // between 0 and 1.
  cairo_matrix_t m;
  switch (orientation) {
    case 2:  // mirrored left to right
      cairo_matrix_init(&m, -1, 0, 0, 1, 1, 0);
      break;
    case 3:  // half a turn
      cairo_matrix_init(&m, -1, 0, 0, -1, 1, 1);
      break;
    case 4:  // mirrored top to bottom
      cairo_matrix_init(&m, 1, 0, 0, -1, 0, 1);
      break;
    case 5:  // mirrored along the main diagonal
      cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
      break;
    case 6:  // a quarter turn clockwise: the stored top row becomes the right column
      // Gives s = 1 - v and t = u: the stored top left corner (0, 0) is shown at (1, 0), the top
      // right, and the stored top right corner (1, 0) at (1, 1), the bottom right.
      cairo_matrix_init(&m, 0, 1, -1, 0, 1, 0);
      break;
    case 7:  // mirrored along the other diagonal
      cairo_matrix_init(&m, 0, -1, -1, 0, 1, 1);
      break;
    case 8:  // a quarter turn anticlockwise
      // Gives s = v and t = 1 - u: the stored top left corner is shown at the bottom left, and the
      // stored top right corner at the top left.
      cairo_matrix_init(&m, 0, -1, 1, 0, 0, 1);
      break;
    default:
      // Orientation 1 and any value outside 2 to 8 show the pixels as stored.
      cairo_matrix_init_identity(&m);
  }
  return m;
}

}  // namespace

void Canvas::image(const Image& img, double x, double y, double w, double h) {
  // A scale of zero would put the cairo context into an error state, which is permanent and would
  // fail the whole document.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr_);
  // The clip is set before the transformations because x, y, w and h are in page coordinates.
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  // Transformations apply to a pixel in the reverse of the order written here: divide by the
  // stored size, turn within the unit square, stretch to w by h, move to x, y. In a box of 30 by
  // 40, pixel (0, 0) of a picture with orientation 6 goes to (1, 0) and then to (30, 0). So w and
  // h are the size as shown, while width() and height() below are the size as stored.
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, w, h);
  const cairo_matrix_t turn = orientationMatrix(img.orientation());
  cairo_transform(cr_, &turn);
  cairo_scale(cr_, 1.0 / img.width(), 1.0 / img.height());
  cairo_set_source_surface(cr_, img.surface(), 0, 0);
  // No smoothing flag in the file: PDF/A forbids /Interpolate.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_FAST);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

// Here y is the top of the first line, not its baseline, and the result is the height taken up. It
// goes through `fitted` just as TextBlock::height does, so the drawn height matches the height
// used in pagination. A span's own colour wins over the style's.
double Canvas::text(double x, double y, double width, const std::vector<Span>& spans,
                    const TextStyle& style) {
  LayoutRef l(ctx_.fitted(spans, style, width));
  cairo_save(cr_);
  setSource(cr_, style.color);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, l.l);
  cairo_restore(cr_);
  return l.height();
}

// Size of the text with no width limit, so neither wrapping nor shrinking nor a line limit plays a
// part.
Size Canvas::measure(const std::vector<Span>& spans, const TextStyle& style) {
  LayoutRef l(ctx_.layout(spans, style, 0));
  PangoRectangle logical;
  pango_layout_get_extents(l.l, nullptr, &logical);
  return {points(logical.width), points(logical.height)};
}

// --- Images --------------------------------------------------------------------------------

namespace {

// A view of the encoded bytes and the read position. It owns nothing, so the bytes must outlive
// the decoding.
struct ByteReader {
  std::string_view data;
  std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<ByteReader*>(closure);
  // The position never passes the end, so the subtraction cannot wrap. A request beyond the
  // remaining bytes is an error as a whole, which makes a cut-off picture fail in `decode` instead
  // of yielding part of one.
  if (r->data.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data.data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Reads four bytes, so at + 3 must lie inside the view. The bytes 00 00 01 2C give 300.
std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) {
    // The step through unsigned char matters where char is signed: a byte of 0xFF would otherwise
    // widen to 0xFFFFFFFF and swamp the other bytes.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
  };
  return u(at) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
}

// Divided, not multiplied: two sides of 2^31 or more would overflow the product.
bool tooLarge(std::int64_t w, std::int64_t h) {
  // For whole numbers, comparing with the rounded down quotient gives the same answer as comparing
  // the product. A side of zero is refused first, which also keeps the division valid.
  return w <= 0 || h <= 0 || w > kMaxImagePixels / h;
}

}  // namespace

// The image owns the surface passed to its constructor.
Image::~Image() { cairo_surface_destroy(surface_); }

// Width and height as the viewer sees them. Layout works with these, while drawing scales by the
// stored ones.
int Image::displayWidth() const { return turnsQuarter(orientation_) ? height_ : width_; }
int Image::displayHeight() const { return turnsQuarter(orientation_) ? width_ : height_; }

ImagePtr Image::decode(std::string_view bytes, std::string* error) {
  // Failure is reported by a null result and, where the caller passed a place for it, a message; a
  // broken picture does not throw here.
  auto fail = [&](const std::string& why) -> ImagePtr {
    if (error) *error = why;
    return nullptr;
  };
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach to the end of the height field: 8 of signature, 8 of chunk length and type,
  // then 4 each for width and height, at offsets 16 and 20. The size is thus checked before cairo
  // allocates any pixels.
  if (bytes.size() >= 24 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    if (tooLarge(bigEndian32(bytes, 16), bigEndian32(bytes, 20))) {
      return fail("Das PNG-Bild ist zu groß oder beschädigt.");
    }
    ByteReader reader{bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // On failure cairo returns a surface in an error state rather than null, and it is destroyed
    // like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return fail("Das PNG-Bild ist beschädigt.");
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    return ImagePtr(new Image(s, w, h));
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return fail("Das JPEG-Bild kann nicht gelesen werden.");
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    // Reads just the header, so the size can be refused before memory for the pixels is requested.
    if (tjDecompressHeader3(tj, src, size, &w, &h, &subsamp, &colorspace) != 0) {
      tjDestroy(tj);
      return fail("Das JPEG-Bild ist beschädigt.");
    }
    if (tooLarge(w, h)) {
      tjDestroy(tj);
      return fail("Das JPEG-Bild ist zu groß.");
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    int rc;
    // TurboJPEG decodes CMYK and YCCK files to CMYK pixels but not to RGB, so these go through a
    // buffer of four bytes per pixel and are converted here.
    if (cmyk) {
      std::vector<unsigned char> buf(static_cast<std::size_t>(w) * h * 4);
      rc = tjDecompress2(tj, src, size, buf.data(), w, w * 4, h, TJPF_CMYK, 0);
      // Adobe writes CMYK JPEGs inverted: each stored value is 255 minus the ink.
      for (int y = 0; rc == 0 && y < h; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
          // The index is computed as size_t, since width times height times 4 can exceed an int.
          const unsigned char* p = &buf[(static_cast<std::size_t>(y) * w + x) * 4];
          // As the values are inverted, multiplying by the inverted black darkens the colour: 255
          // in all four channels gives white, and a black value of 0 gives black whatever the
          // others hold.
          std::uint32_t r = p[0] * p[3] / 255, g = p[1] * p[3] / 255, b = p[2] * p[3] / 255;
          out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
      }
    } else {
      // cairo's RGB24 is a native-endian 0xXXRRGGBB word.
      const int format = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
      // Decodes straight into the surface's memory, with cairo's own row stride.
      rc = tjDecompress2(tj, src, size, dst, w, stride, h, format, 0);
    }
    // Both outcomes are done with the decoder, so it is released before the result is looked at.
    tjDestroy(tj);
    if (rc != 0) {
      cairo_surface_destroy(s);
      return fail("Das JPEG-Bild ist beschädigt.");
    }
    // The pixels were written past cairo's drawing calls, and cairo has to be told before it uses
    // the surface.
    cairo_surface_mark_dirty(s);
    // A CMYK picture gets no original attached, so its converted RGB pixels are what reaches the
    // PDF.
    if (!cmyk) {
      // The original JPEG goes into the PDF as it is, instead of re-encoded pixels.
      auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
      // If the memory is not available, nothing is attached and the decoded pixels serve instead.
      // The copy is needed because the surface outlives the caller's bytes; std::free is handed
      // over to release it together with the surface.
      if (copy) {
        std::memcpy(copy, bytes.data(), bytes.size());
        cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, copy, size, std::free, copy);
      }
    }
    // Pixels and attached JPEG both stay as stored; the orientation is kept beside them and takes
    // effect in Canvas::image.
    return ImagePtr(new Image(s, w, h, jpegOrientation(bytes)));
  }
  return fail("Das Bild ist weder ein PNG- noch ein JPEG-Bild.");
}

// --- Blocks --------------------------------------------------------------------------------

Split Block::split(LayoutContext&, double, double, bool atPageTop) const {
  // The rule for blocks that cannot be divided: move to the next page, or stay and run over if
  // already at the top, since another page would not offer more room. In a Split a null rest means
  // that everything is placed, a null head that nothing is and the block has to move.
  // shared_from_this requires that blocks live in a shared_ptr, as the factory functions below
  // provide.
  if (atPageTop) return {shared_from_this(), nullptr};
  return {nullptr, shared_from_this()};
}

// Zero stands for no width of its own. Such a block needs a fixed or flexible width in a row, or
// it gets next to none.
double Block::naturalWidth(LayoutContext&) const { return 0; }

namespace {

// Text that wraps to the given width and can continue on the next page. Its spans must be cleaned
// with pdfText beforehand, which the `text` factory does, because splitting counts bytes in them.
class TextBlock : public Block {
 public:
  TextBlock(std::vector<Span> spans, TextStyle style) : spans_(std::move(spans)), style_(style) {}

  double height(LayoutContext& ctx, double width) const override {
    // Pagination, splitting and drawing ask for the height again and again, mostly at the same
    // width, and each answer costs a full text layout. The initial -1 matches no real width.
    if (width != cachedWidth_) {
      LayoutRef l(ctx.fitted(spans_, style_, width));
      cachedHeight_ = l.height();
      cachedWidth_ = width;
    }
    return cachedHeight_;
  }

  // Splits between lines: the lines that fit stay, the text from the next line's first
  // character continues on the next page with the same style.
  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    LayoutRef l(ctx.fitted(spans_, style_, width));
    PangoLayoutIter* it = pango_layout_get_iter(l.l);
    int fitting = 0;
    int cutIndex = -1;
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      // The first line at the top of a page is accepted even if it is too tall. Otherwise the
      // block would move from page to page without ever being placed.
      if (points(logical.y + logical.height) > avail + kEps && !(fitting == 0 && atPageTop)) {
        // The byte index at which the line starts in the joined text, hence also the offset into
        // the spans put end to end.
        cutIndex = pango_layout_iter_get_index(it);
        break;
      }
      ++fitting;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (cutIndex < 0) return {shared_from_this(), nullptr};
    // Not even the first line fits here, so the block moves unchanged instead of leaving an empty
    // head behind.
    if (fitting == 0) return {nullptr, shared_from_this()};
    auto [head, rest] = cut(static_cast<std::size_t>(cutIndex));
    return {std::make_shared<TextBlock>(std::move(head), style_),
            std::make_shared<TextBlock>(std::move(rest), style_)};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    canvas.text(x, y, width, spans_, style_);
  }

  double naturalWidth(LayoutContext& ctx) const override {
    // Negative means not measured yet; a measured width is at least kEps.
    if (cachedNatural_ < 0) {
      LayoutRef l(ctx.layout(spans_, style_, 0));
      PangoRectangle logical;
      pango_layout_get_extents(l.l, nullptr, &logical);
      // A hair more than measured, so the line is not broken again at exactly this width.
      cachedNatural_ = points(logical.width) + kEps;
    }
    return cachedNatural_;
  }

 private:
  // Divides the spans at a byte offset, with both halves of a cut span keeping its look. Cutting
  // "Hello " and "world" at 8 gives "Hello " and "wo" for the head and "rld" for the rest. The
  // offset comes from the start of a line, so it never falls inside a UTF-8 character.
  std::pair<std::vector<Span>, std::vector<Span>> cut(std::size_t at) const {
    std::vector<Span> head, rest;
    std::size_t offset = 0;
    for (const auto& s : spans_) {
      // Covers a span that ends exactly at the cut: it belongs wholly to the head, and no empty
      // remainder is made for the rest.
      std::size_t end = offset + s.text.size();
      if (end <= at) {
        head.push_back(s);
      } else if (offset >= at) {
        rest.push_back(s);
      } else {
        Span a = s, b = s;
        a.text = s.text.substr(0, at - offset);
        b.text = s.text.substr(at - offset);
        head.push_back(std::move(a));
        rest.push_back(std::move(b));
      }
      offset = end;
    }
    return {std::move(head), std::move(rest)};
  }

  std::vector<Span> spans_;
  TextStyle style_;
  mutable double cachedWidth_ = -1;
  mutable double cachedHeight_ = 0;
  mutable double cachedNatural_ = -1;
};

class SpacerBlock : public Block {
 public:
  explicit SpacerBlock(double h) : h_(std::max(0.0, h)) {}
  double height(LayoutContext&, double) const override { return h_; }
  // Space at the foot of a page is used up there, not carried over.
  Split split(LayoutContext&, double, double avail, bool) const override {
    // A spacer of 30 with 12 points left becomes one of 12 and leaves no rest, so the next page
    // begins with content and not with a gap.
    return {std::make_shared<SpacerBlock>(std::max(0.0, avail)), nullptr};
  }
  void draw(Canvas&, double, double, double) const override {}

 private:
  double h_;
};

// A horizontal line centred in a strip that is at least as high as the line is thick: a thickness
// of 1 in a strip of 9 is drawn 4.5 below the top.
class RuleBlock : public Block {
 public:
  RuleBlock(double thickness, Color color, double boxHeight)
      : thickness_(thickness), color_(color), h_(std::max(thickness, boxHeight)) {}
  double height(LayoutContext&, double) const override { return h_; }
  void draw(Canvas& canvas, double x, double y, double width) const override {
    canvas.line(x, y + h_ / 2, x + width, y + h_ / 2, thickness_, color_);
  }

 private:
  double thickness_;
  Color color_;
  double h_;
};

// A picture in a box whose width and height may each be fixed or left open. Without a picture it
// draws nothing, though a fixed height is still taken up.
class ImageBlock : public Block {
 public:
  ImageBlock(ImagePtr img, ImageBox box) : img_(std::move(img)), box_(box) {}

  double height(LayoutContext&, double width) const override {
    if (box_.height > 0) return box_.height;
    if (!img_) return 0;
    // Follows the proportions as shown: a 400 by 300 picture at a width of 200 is 150 high.
    // Image::decode refuses pictures with a side of zero, so the division holds.
    return boxWidth(width) * img_->displayHeight() / img_->displayWidth();
  }

  double naturalWidth(LayoutContext&) const override {
    if (box_.width > 0) return box_.width;
    // With just a height fixed, the width follows from the proportions; with neither fixed there
    // is no width to suggest.
    if (!img_ || box_.height <= 0) return 0;
    return box_.height * img_->displayWidth() / img_->displayHeight();
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    if (!img_) return;
    const double iw = img_->displayWidth(), ih = img_->displayHeight();
    double bw = boxWidth(width);
    double bh = box_.height > 0 ? box_.height : bw * ih / iw;
    double w = bw, h = bh;
    if (box_.keepAspect) {
      // The smaller factor makes the picture fit both ways. For 400 by 300 in a box of 100 by 100
      // the factors are 0.25 and 0.333, so it is drawn 100 by 75, and 12.5 lower if centred
      // vertically. Without keepAspect it is stretched to the box.
      double scale = std::min(bw / iw, bh / ih);
      w = iw * scale;
      h = ih * scale;
    }
    // Sideways the picture is aligned in the whole width given to the block, upright within the
    // box height.
    canvas.image(*img_, x + alignOffset(box_.align, width - w),
                 y + valignOffset(box_.valign, bh - h), w, h);
  }

 private:
  double boxWidth(double width) const {
    return box_.width > 0 ? std::min(box_.width, width) : width;
  }
  ImagePtr img_;
  ImageBox box_;
};

class ColumnBlock : public Block {
 public:
  ColumnBlock(std::vector<BlockPtr> children, double gap)
      : children_(std::move(children)), gap_(gap) {
    // Null children are dropped, so callers can pass optional parts without getting a double gap
    // where one is missing.
    std::erase(children_, nullptr);
  }

  double height(LayoutContext& ctx, double width) const override {
    double h = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      h += children_[i]->height(ctx, width) + (i ? gap_ : 0);
    }
    return h;
  }

  // Keeps children while they fit and splits the first one that does not. With 100 points
  // available, a gap of 10 and a first child of 60, the second child is asked to split at 30.
  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    std::vector<BlockPtr> head;
    double y = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      double gap = head.empty() ? 0 : gap_;
      double h = children_[i]->height(ctx, width);
      if (y + gap + h <= avail + kEps) {
        head.push_back(children_[i]);
        y += gap + h;
        continue;
      }
      // The child stands at the top of the page only if the column does and nothing was placed
      // before it. Passing true too freely would make blocks start in space too small for them;
      // passing false at a real top would make them move for nothing.
      Split s = children_[i]->split(ctx, width, std::max(0.0, avail - y - gap),
                                    atPageTop && head.empty());
      if (s.head) head.push_back(s.head);
      std::vector<BlockPtr> rest;
      // What is left of the split child comes first, then the untouched ones, so the order is
      // kept.
      if (s.rest) rest.push_back(s.rest);
      rest.insert(rest.end(), children_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  children_.end());
      // Nothing could be placed, so the column goes on as the same object.
      if (head.empty()) return {nullptr, shared_from_this()};
      // The rest is a column of its own and so begins without a gap. It can be empty, for instance
      // when a closing spacer was used up, and is then reported as null.
      return {std::make_shared<ColumnBlock>(std::move(head), gap_),
              rest.empty() ? nullptr : std::make_shared<ColumnBlock>(std::move(rest), gap_)};
    }
    return {shared_from_this(), nullptr};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (i) y += gap_;
      children_[i]->draw(canvas, x, y, width);
      y += children_[i]->height(canvas.context(), width);
    }
  }

  double naturalWidth(LayoutContext& ctx) const override {
    double w = 0;
    for (const auto& c : children_) w = std::max(w, c->naturalWidth(ctx));
    return w;
  }

 private:
  std::vector<BlockPtr> children_;
  double gap_;
};

// One shared block of no height that stands in for null, so that rows and boxes need no null
// checks.
const BlockPtr& emptyBlock() {
  static const BlockPtr e = std::make_shared<SpacerBlock>(0);
  return e;
}

class RowBlock : public Block {
 public:
  RowBlock(std::vector<RowItem> items, double gap, VAlign valign)
      : items_(std::move(items)), gap_(gap), valign_(valign) {
    // Empty places are filled, not removed as in a column, because an item's position decides its
    // width and where its neighbours stand.
    for (auto& it : items_) {
      if (!it.block) it.block = emptyBlock();
    }
  }

  double height(LayoutContext& ctx, double width) const override {
    // Cached by width, as in TextBlock; without it, nested rows would measure their contents anew
    // at each level and call.
    if (width != cachedWidth_) {
      auto widths = itemWidths(ctx, width);
      double h = 0;
      for (std::size_t i = 0; i < items_.size(); ++i) {
        h = std::max(h, items_[i].block->height(ctx, widths[i]));
      }
      cachedHeight_ = h;
      cachedWidth_ = width;
    }
    return cachedHeight_;
  }

  // A row moves whole to the next page; only at the top of a page, where it cannot fit at all,
  // each cell splits at the same height.
  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    if (!atPageTop) return {nullptr, shared_from_this()};
    auto widths = itemWidths(ctx, width);
    std::vector<RowItem> head = items_, rest = items_;
    bool anyRest = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      // The parts keep the widths of the whole row.
      head[i].width = rest[i].width = widths[i];
      head[i].hug = rest[i].hug = false;
      const auto& b = items_[i].block;
      // This cell is finished on the first page. An empty block takes its place in the rest so
      // that the cells after it do not shift.
      if (b->height(ctx, widths[i]) <= avail + kEps) {
        rest[i].block = emptyBlock();
        continue;
      }
      // Reached only at the top of a page or when a table insists on splitting, so each cell is
      // told to place at least something.
      Split s = b->split(ctx, widths[i], avail, true);
      head[i].block = s.head ? s.head : emptyBlock();
      rest[i].block = s.rest ? s.rest : emptyBlock();
      anyRest = anyRest || s.rest;
    }
    // No cell had anything to carry over, for example because the tall one is a picture, so the
    // row is placed whole and may run over.
    if (!anyRest) return {shared_from_this(), nullptr};
    // Top alignment replaces the row's own, since continued text has to begin at the top of its
    // cell and not be centred against a taller neighbour.
    return {std::make_shared<RowBlock>(std::move(head), gap_, VAlign::top),
            std::make_shared<RowBlock>(std::move(rest), gap_, VAlign::top)};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    auto widths = itemWidths(canvas.context(), width);
    double rowH = height(canvas.context(), width);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      double h = items_[i].block->height(canvas.context(), widths[i]);
      items_[i].block->draw(canvas, x, y + valignOffset(valign_, rowH - h), widths[i]);
      x += widths[i] + gap_;
    }
  }

  double naturalWidth(LayoutContext& ctx) const override {
    double w = items_.empty() ? 0 : gap_ * static_cast<double>(items_.size() - 1);
    for (const auto& it : items_) w += it.width > 0 ? it.width : it.block->naturalWidth(ctx);
    return w;
  }

  // Fixed widths come first, then hugging items at their natural width, and flexible ones share
  // what is left. In a width of 300 with gaps of 10, a fixed 80 and flex values 1 and 2, there
  // remain 300 - 80 - 20 = 200, shared as 66.7 and 133.3. Fixed widths are not reduced when space
  // is short; the flexible items then get 0.
  std::vector<double> itemWidths(LayoutContext& ctx, double width) const {
    std::vector<double> out(items_.size(), 0.0);
    double fixed = 0, flex = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const RowItem& it = items_[i];
      if (it.width > 0) {
        out[i] = it.width;
      } else if (it.hug) {
        // Half a point to spare: laid out at exactly its measured width, the
        // last character of a line that may not break (an IBAN) still wraps.
        out[i] = std::min(width, it.block->naturalWidth(ctx) + 0.5);
      } else {
        flex += std::max(0.0, it.flex);
        continue;
      }
      fixed += out[i];
    }
    double gaps = items_.empty() ? 0 : gap_ * static_cast<double>(items_.size() - 1);
    double left = std::max(0.0, width - fixed - gaps);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const RowItem& it = items_[i];
      // A negative flex counts as 0, and if no item has any flex the space is left unused, which
      // also avoids dividing by zero.
      if (it.width <= 0 && !it.hug) out[i] = flex > 0 ? left * std::max(0.0, it.flex) / flex : 0;
    }
    return out;
  }

 private:
  std::vector<RowItem> items_;
  double gap_;
  VAlign valign_;
  mutable double cachedWidth_ = -1;
  mutable double cachedHeight_ = 0;
};

// Runs of blocks at their natural widths; a run moves whole to the next page.
class WrapBlock : public Block {
 public:
  WrapBlock(std::vector<BlockPtr> children, double gap, double runGap)
      : children_(std::move(children)), gap_(gap), runGap_(runGap) {
    std::erase(children_, nullptr);
  }

  double height(LayoutContext& ctx, double width) const override {
    double h = 0;
    // Each run holds at least one child, so `first` is 0 for the first run alone, and the others
    // have a gap above them.
    for (const Run& r : runs(ctx, width)) h += r.height + (r.first ? runGap_ : 0);
    return h;
  }

  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    std::vector<Run> all = runs(ctx, width);
    double y = 0;
    std::size_t fit = 0;
    for (const Run& r : all) {
      double h = r.height + (r.first ? runGap_ : 0);
      if (y + h > avail + kEps) break;
      y += h;
      ++fit;
    }
    if (fit == all.size()) return {shared_from_this(), nullptr};
    if (fit == 0) {
      if (!atPageTop) return {nullptr, shared_from_this()};
      fit = 1;  // a run taller than the page: placed anyway rather than lost
    }
    if (fit == all.size()) return {shared_from_this(), nullptr};
    // Cuts before the first child of the run that did not fit. The rest counts its children from 0
    // again, so its first run has no gap above it.
    const auto cut = children_.begin() + static_cast<std::ptrdiff_t>(all[fit].first);
    return {
        std::make_shared<WrapBlock>(std::vector<BlockPtr>(children_.begin(), cut), gap_, runGap_),
        std::make_shared<WrapBlock>(std::vector<BlockPtr>(cut, children_.end()), gap_, runGap_)};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    LayoutContext& ctx = canvas.context();
    for (const Run& r : runs(ctx, width)) {
      if (r.first) y += runGap_;
      double cx = x;
      for (std::size_t i = r.first; i < r.end; ++i) {
        double w = childWidth(ctx, i, width);
        children_[i]->draw(canvas, cx, y, w);
        cx += w + gap_;
      }
      y += r.height;
    }
  }

  double naturalWidth(LayoutContext& ctx) const override {
    double w = children_.empty() ? 0 : gap_ * static_cast<double>(children_.size() - 1);
    for (const auto& c : children_) w += c->naturalWidth(ctx);
    return w;
  }

 private:
  // One line of children, as a range of indices, with the height of its tallest child.
  struct Run {
    std::size_t first = 0, end = 0;  // children [first, end)
    double height = 0;
  };

  double childWidth(LayoutContext& ctx, std::size_t i, double width) const {
    // A child wider than the block is narrowed to it, so that no run extends beyond the right
    // edge.
    return std::min(width, children_[i]->naturalWidth(ctx));
  }

  std::vector<Run> runs(LayoutContext& ctx, double width) const {
    std::vector<Run> out;
    double x = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      double w = childWidth(ctx, i, width);
      // In a width of 100 with a gap of 10, children of 40 each give two per run: the second ends
      // at 90, the third would end at 140 and opens a new one. The first child opens a run without
      // being tested against the width.
      if (out.empty() || x + gap_ + w > width + kEps) {
        out.push_back({i, i, 0});
        x = w;
      } else {
        x += gap_ + w;
      }
      Run& r = out.back();
      r.end = i + 1;
      r.height = std::max(r.height, children_[i]->height(ctx, w));
    }
    return out;
  }

  std::vector<BlockPtr> children_;
  double gap_;
  double runGap_;
};

// Padding, border and background around one child. Width and height count from the outer edge of
// the border, so the child gets what remains inside.
class BoxBlock : public Block {
 public:
  BoxBlock(BlockPtr child, BoxStyle style)
      : child_(child ? std::move(child) : emptyBlock()), style_(style) {}

  double height(LayoutContext& ctx, double width) const override {
    return child_->height(ctx, innerWidth(width)) + extraHeight();
  }

  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    // Holds only while there is a fresh page to move to; at the top of a page even such a box is
    // split if it is too tall.
    if (style_.keepTogether && !atPageTop) return {nullptr, shared_from_this()};
    // Both parts draw their own padding and border, so the extra height is deducted from the room.
    // With 100 points available, padding of 10 above and below and a border of 1, the child may
    // use 78.
    Split s =
        child_->split(ctx, innerWidth(width), std::max(0.0, avail - extraHeight()), atPageTop);
    if (!s.head) return {nullptr, shared_from_this()};
    if (!s.rest) return {shared_from_this(), nullptr};
    // The style goes along whole, so a kept-together box that had to be split follows the same
    // rule on the next page.
    return {std::make_shared<BoxBlock>(s.head, style_), std::make_shared<BoxBlock>(s.rest, style_)};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    double bw = boxWidth(width);
    double bx = x + alignOffset(style_.align, width - bw);
    // The height of this part, so background and border enclose just what stands on this page.
    double h = height(canvas.context(), width);
    if (style_.background || (style_.border && style_.borderWidth > 0)) {
      canvas.rect(bx, y, bw, h, style_.background, style_.border, style_.borderWidth);
    }
    double b = border();
    child_->draw(canvas, bx + b + style_.padding.left, y + b + style_.padding.top,
                 innerWidth(width));
  }

  double naturalWidth(LayoutContext& ctx) const override {
    if (style_.width > 0) return style_.width;
    return child_->naturalWidth(ctx) + style_.padding.left + style_.padding.right + 2 * border();
  }

 private:
  // A border width without a border colour takes up no space, in line with `draw`, which then
  // strokes nothing.
  double border() const { return style_.border ? style_.borderWidth : 0; }
  double boxWidth(double width) const {
    return style_.width > 0 ? std::min(style_.width, width) : width;
  }
  double innerWidth(double width) const {
    return std::max(0.0,
                    boxWidth(width) - style_.padding.left - style_.padding.right - 2 * border());
  }
  double extraHeight() const { return style_.padding.top + style_.padding.bottom + 2 * border(); }

  BlockPtr child_;
  BoxStyle style_;
};

// Reserves at least the given height for its child, which is drawn at the top of it.
class MinHeightBlock : public Block {
 public:
  MinHeightBlock(BlockPtr child, double minHeight)
      : child_(child ? std::move(child) : emptyBlock()), min_(minHeight) {}

  double height(LayoutContext& ctx, double width) const override {
    return std::max(min_, child_->height(ctx, width));
  }

  // The empty space below the block is not carried over to the next page.
  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    if (height(ctx, width) <= avail + kEps) return {shared_from_this(), nullptr};
    // The parts are the child's own and carry no minimum height. A text 80 high with a minimum of
    // 200 and 120 points left is placed as plain text, and the page ends there.
    return child_->split(ctx, width, avail, atPageTop);
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    child_->draw(canvas, x, y, width);
  }

  double naturalWidth(LayoutContext& ctx) const override { return child_->naturalWidth(ctx); }

 private:
  BlockPtr child_;
  double min_;
};

// cairo makes the area of everything drawn between the tag's begin and end the link.
class LinkBlock : public Block {
 public:
  // The attribute string is prepared once here and reused on drawing. The class has no split of
  // its own, so a link moves to the next page whole.
  LinkBlock(BlockPtr child, std::string uri)
      : child_(child ? std::move(child) : emptyBlock()), attributes_(linkAttributes(uri)) {}

  double height(LayoutContext& ctx, double width) const override {
    return child_->height(ctx, width);
  }
  double naturalWidth(LayoutContext& ctx) const override { return child_->naturalWidth(ctx); }
  void draw(Canvas& canvas, double x, double y, double width) const override {
    // cairo 1.16 leaves a link's structure element out of the file (a dangling reference
    // that qpdf reports as damage) unless the link stands inside a structure element.
    cairo_tag_begin(canvas.cairo(), "P", "");
    cairo_tag_begin(canvas.cairo(), CAIRO_TAG_LINK, attributes_.c_str());
    child_->draw(canvas, x, y, width);
    // Tags must be closed in the reverse order of opening, or cairo reports an error for the
    // document.
    cairo_tag_end(canvas.cairo(), CAIRO_TAG_LINK);
    cairo_tag_end(canvas.cairo(), "P");
  }

 private:
  // uri='…' with the quote and the backslash escaped as cairo's attribute syntax wants.
  static std::string linkAttributes(const std::string& uri) {
    std::string out = "uri='";
    // The address becomes part of the PDF's text data and is cleaned like other text. A quote
    // inside it, as in a'b, is written as a\'b and does not end the value early.
    for (char c : pdfText(uri)) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }

  BlockPtr child_;
  std::string attributes_;
};

// Marks the end of a page. The pagination looks for it among the body's blocks; nested in a column
// or a box it is merely a block without height.
class PageBreakBlock : public Block {
 public:
  double height(LayoutContext&, double) const override { return 0; }
  void draw(Canvas&, double, double, double) const override {}
  bool isPageBreak() const override { return true; }
};

// Lets the caller paint into a strip of fixed height. The function runs while pages are drawn,
// after layout, so whatever it refers to must live until then, and it has to keep within the
// height itself.
class CustomBlock : public Block {
 public:
  CustomBlock(double h, std::function<void(Canvas&, double, double, double)> paint)
      : h_(h), paint_(std::move(paint)) {}
  double height(LayoutContext&, double) const override { return h_; }
  void draw(Canvas& canvas, double x, double y, double width) const override {
    if (paint_) paint_(canvas, x, y, width);
  }

 private:
  double h_;
  std::function<void(Canvas&, double, double, double)> paint_;
};

// The rows of a table are shared by all its page parts; a part is a range of them, with the
// rest of a split row in front.
struct TableData {
  std::vector<TableColumn> columns;
  BlockPtr header;  // a row of padded cells, or null
  std::vector<BlockPtr> rows;
  TableStyle style;
};

// Wraps each cell in its padding and gives it the width and flex of its column. Using the same
// values for header and rows is what lines the columns up. A row with too few cells gets empty
// ones, and cells beyond the last column are left out.
std::vector<RowItem> tableCells(const std::vector<TableColumn>& cols,
                                const std::vector<BlockPtr>& cells, const Insets& padding) {
  std::vector<RowItem> items;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    BlockPtr cell = i < cells.size() ? cells[i] : nullptr;
    items.push_back({box(cell, {.padding = padding}), cols[i].width, cols[i].flex});
  }
  return items;
}

class TableBlock : public Block {
 public:
  // `firstPart` is a row to draw before rows[begin], or null. It is a leftover of a split row or a
  // whole row that had to move.
  TableBlock(std::shared_ptr<const TableData> data, std::size_t begin, BlockPtr firstPart,
             bool withHeader)
      : data_(std::move(data)),
        begin_(begin),
        firstPart_(std::move(firstPart)),
        withHeader_(withHeader) {}

  // Counts a rule below each row including the last one, as `draw` paints it.
  double height(LayoutContext& ctx, double width) const override {
    double h = headerHeight(ctx, width);
    if (firstPart_) h += rowHeight(ctx, *firstPart_, width);
    for (std::size_t i = begin_; i < data_->rows.size(); ++i)
      h += rowHeight(ctx, *data_->rows[i], width);
    return h;
  }

  Split split(LayoutContext& ctx, double width, double avail, bool atPageTop) const override {
    double y = headerHeight(ctx, width);
    std::vector<BlockPtr> placed;
    // Numbers the rows of this part from 0 with `firstPart_` in front. With begin_ = 5 and a first
    // part, k = 0 is that part and k = 1 is rows[5]; without one, k = 0 is rows[5].
    auto rowAt = [&](std::size_t k) {
      return k == 0 && firstPart_ ? firstPart_ : data_->rows[begin_ + k - (firstPart_ ? 1 : 0)];
    };
    std::size_t count = data_->rows.size() - begin_ + (firstPart_ ? 1 : 0);
    for (std::size_t k = 0; k < count; ++k) {
      BlockPtr r = rowAt(k);
      double h = rowHeight(ctx, *r, width);
      if (y + h <= avail + kEps) {
        placed.push_back(r);
        y += h;
        continue;
      }
      // Remains the whole row if it is not split below. Either way it leads the next page.
      BlockPtr restFirst = r;
      // Leaves room for the rule that is counted below a row.
      const double room = std::max(0.0, avail - y - rule());
      // A long row starts in the space left and continues on the next page, so the page is
      // not left empty below what stands above it; a short row moves whole, and at the top
      // of a page every row is split, being taller than the page.
      const bool longRow = h > kLongRow && room >= kMinRowPart;
      if (placed.empty() || longRow) {
        // Nothing but the header would stand here, so the whole table moves and the header is not
        // left alone at the foot of the page.
        if (!atPageTop && !longRow) return {nullptr, shared_from_this()};
        // A row refuses to split unless told that it is at the top of a page, so true is passed
        // even in the middle of one.
        Split s = r->split(ctx, width, room, true);
        if (!s.rest) {
          if (placed.empty()) return {shared_from_this(), nullptr};
          placed.push_back(s.head);
          y += h;
          continue;
        }
        placed.push_back(s.head);
        restFirst = s.rest;
      }
      // The index after the row just handled. With begin_ = 5, a first part and k = 2 that row was
      // rows[6], and the result is 5 + 2 - 1 + 1 = 7.
      std::size_t nextIndex = begin_ + k - (firstPart_ ? 1 : 0) + 1;
      auto head = std::make_shared<PlacedRows>(data_, std::move(placed), withHeader_);
      // The continuation shares the table data and shows the header again if the style asks for
      // it.
      auto rest =
          std::make_shared<TableBlock>(data_, nextIndex, restFirst, data_->style.repeatHeader);
      return {head, rest};
    }
    return {shared_from_this(), nullptr};
  }

  void draw(Canvas& canvas, double x, double y, double width) const override {
    std::vector<BlockPtr> rows;
    if (firstPart_) rows.push_back(firstPart_);
    rows.insert(rows.end(), data_->rows.begin() + static_cast<std::ptrdiff_t>(begin_),
                data_->rows.end());
    drawRows(canvas, x, y, width, *data_, rows, withHeader_);
  }

  // The rows of one page, drawn under the header; the table continues on the next page, so
  // the last row has no rule below it and the page footer's rule stands alone.
  class PlacedRows : public Block {
   public:
    PlacedRows(std::shared_ptr<const TableData> data, std::vector<BlockPtr> rows, bool withHeader)
        : data_(std::move(data)), rows_(std::move(rows)), withHeader_(withHeader) {}
    double height(LayoutContext& ctx, double width) const override {
      double h = withHeader_ && data_->header
                     ? data_->header->height(ctx, width) + data_->style.headerRule
                     : 0;
      for (const auto& r : rows_) h += r->height(ctx, width) + data_->style.rowRule;
      // The rule after the last row is not drawn, so its height is taken off again; with no rows
      // there is none to take off.
      return rows_.empty() ? h : h - data_->style.rowRule;
    }
    void draw(Canvas& canvas, double x, double y, double width) const override {
      drawRows(canvas, x, y, width, *data_, rows_, withHeader_, false);
    }

   private:
    std::shared_ptr<const TableData> data_;
    std::vector<BlockPtr> rows_;
    bool withHeader_;
  };

 private:
  double rule() const { return data_->style.rowRule; }
  double headerHeight(LayoutContext& ctx, double width) const {
    return withHeader_ && data_->header
               ? data_->header->height(ctx, width) + data_->style.headerRule
               : 0;
  }
  double rowHeight(LayoutContext& ctx, const Block& r, double width) const {
    return r.height(ctx, width) + rule();
  }

  // Moves down by the same amounts that the height functions add up. A change here without one
  // there would make the table overlap what follows, or leave a gap.
  static void drawRows(Canvas& canvas, double x, double y, double width, const TableData& d,
                       const std::vector<BlockPtr>& rows, bool withHeader, bool lastRule = true) {
    LayoutContext& ctx = canvas.context();
    if (withHeader && d.header) {
      double h = d.header->height(ctx, width);
      // Painted before the header cells, which would otherwise be covered.
      if (d.style.headerBackground) canvas.rect(x, y, width, h, d.style.headerBackground);
      d.header->draw(canvas, x, y, width);
      y += h;
      if (d.style.headerRule > 0) {
        canvas.line(x, y + d.style.headerRule / 2, x + width, y + d.style.headerRule / 2,
                    d.style.headerRule, d.style.headerRuleColor);
        y += d.style.headerRule;
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BlockPtr& r = rows[i];
      r->draw(canvas, x, y, width);
      y += r->height(ctx, width);
      if (d.style.rowRule > 0 && (lastRule || i + 1 < rows.size())) {
        // A line is centred on its coordinate, so half the thickness is added to keep it inside
        // its own strip between the rows.
        canvas.line(x, y + d.style.rowRule / 2, x + width, y + d.style.rowRule / 2, d.style.rowRule,
                    d.style.rowRuleColor);
        y += d.style.rowRule;
      }
    }
  }

  std::shared_ptr<const TableData> data_;
  std::size_t begin_;
  BlockPtr firstPart_;
  bool withHeader_;
};

}  // namespace

BlockPtr text(std::string t, TextStyle style) {
  return text(std::vector<Span>{Span{.text = std::move(t)}}, style);
}

BlockPtr text(std::vector<Span> spans, TextStyle style) {
  // Cleaned before the block is made: TextBlock::split uses pango's byte positions to cut these
  // strings, and both must count the same bytes. Cleaning once more during layout changes nothing.
  for (auto& s : spans) s.text = pdfText(std::move(s.text));
  return std::make_shared<TextBlock>(std::move(spans), style);
}

BlockPtr spacer(double height) { return std::make_shared<SpacerBlock>(height); }

BlockPtr rule(double thickness, Color color, double boxHeight) {
  return std::make_shared<RuleBlock>(thickness, color, boxHeight);
}

BlockPtr image(ImagePtr img, ImageBox box) {
  return std::make_shared<ImageBlock>(std::move(img), box);
}

BlockPtr wrap(std::vector<BlockPtr> children, double gap, double runGap) {
  return std::make_shared<WrapBlock>(std::move(children), gap, runGap);
}

BlockPtr link(BlockPtr child, std::string uri) {
  return std::make_shared<LinkBlock>(std::move(child), std::move(uri));
}

BlockPtr column(std::vector<BlockPtr> children, double gap) {
  return std::make_shared<ColumnBlock>(std::move(children), gap);
}

BlockPtr row(std::vector<RowItem> items, double gap, VAlign valign) {
  return std::make_shared<RowBlock>(std::move(items), gap, valign);
}

BlockPtr box(BlockPtr child, BoxStyle style) {
  return std::make_shared<BoxBlock>(std::move(child), style);
}

// A box without padding, border or background, used for its splitting rule alone.
BlockPtr keepTogether(BlockPtr child) { return box(std::move(child), {.keepTogether = true}); }

BlockPtr minHeight(BlockPtr child, double height) {
  return std::make_shared<MinHeightBlock>(std::move(child), height);
}

BlockPtr pageBreak() { return std::make_shared<PageBreakBlock>(); }

BlockPtr custom(double height, std::function<void(Canvas&, double, double, double)> paint) {
  return std::make_shared<CustomBlock>(height, std::move(paint));
}

// Turns all cells into rows once; the parts made by splitting then share them. An empty header
// list leaves the header null, and no header is drawn on any page.
BlockPtr table(Table t) {
  auto d = std::make_shared<TableData>();
  d->columns = t.columns;
  d->style = t.style;
  if (!t.header.empty()) {
    d->header =
        row(tableCells(t.columns, t.header, t.style.headerPadding), 0, t.style.headerVAlign);
  }
  d->rows.reserve(t.rows.size());
  for (const auto& r : t.rows) {
    d->rows.push_back(row(tableCells(t.columns, r, t.style.cellPadding), 0, t.style.rowVAlign));
  }
  // Starts at row 0 with no leftover and with the header on, since repeatHeader concerns the
  // continuations alone.
  return std::make_shared<TableBlock>(std::move(d), 0, nullptr, true);
}

// --- Document ------------------------------------------------------------------------------

Document::Document(Fonts fonts, PageSetup page) : fonts_(std::move(fonts)), page_(page) {}

// Called once per page while drawing, with the final page count, before anything else on that
// page.
Document& Document::background(std::function<void(Canvas&, const PageInfo&)> paint) {
  background_ = std::move(paint);
  return *this;
}

// Called again for each page in each layout pass, at first with a guessed page count. The function
// should therefore depend on the PageInfo it gets and not count its own calls.
Document& Document::header(std::function<BlockPtr(const PageInfo&)> make) {
  header_ = std::move(make);
  return *this;
}

Document& Document::footer(std::function<BlockPtr(const PageInfo&)> make) {
  footer_ = std::move(make);
  return *this;
}

Document& Document::add(BlockPtr block) {
  // Null blocks are skipped, so optional parts can be added without a check.
  if (block) body_.push_back(std::move(block));
  return *this;
}

Document& Document::add(std::vector<BlockPtr> blocks) {
  for (auto& b : blocks) add(std::move(b));
  return *this;
}

namespace {

// A block and its distance from the top of the content area, which begins below the header.
struct Placed {
  BlockPtr block;
  double y;
};

// One page as laid out. The measured heights are kept to place the items and to notice when a
// different page count changes them.
struct PageLayout {
  BlockPtr header;
  BlockPtr footer;
  double headerHeight = 0;
  double footerHeight = 0;
  std::vector<Placed> items;
};

// cairo calls this as output becomes ready, the last time when the surface is finished, so the
// string must outlive the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string Document::renderPdf(const PdfInfo& info) const {
  LayoutContext ctx(fonts_);
  const double width = page_.width - page_.margins.left - page_.margins.right;
  if (width <= 0) throw StateError("Die Seitenränder lassen keinen Platz für den Inhalt.");

  // Builds header and footer for one page and measures them. The body items are left alone, so it
  // can also refresh a finished page.
  auto frame = [&](PageLayout& p, int page, int count) {
    PageInfo pi{page, count};
    p.header = header_ ? header_(pi) : nullptr;
    p.footer = footer_ ? footer_(pi) : nullptr;
    p.headerHeight = p.header ? p.header->height(ctx, width) : 0;
    p.footerHeight = p.footer ? p.footer->height(ctx, width) : 0;
  };

  // Lays the body out with headers and footers made for `countGuess` pages.
  auto paginate = [&](int countGuess) {
    std::vector<PageLayout> pages;
    // Reversed, so the next block is taken from the end cheaply and the rest of a split block is
    // pushed back as the next one.
    std::vector<BlockPtr> queue(body_.rbegin(), body_.rend());  // back() is next
    // Runs at least once, so an empty body still gives one page with header and footer.
    while (true) {
      PageLayout p;
      frame(p, static_cast<int>(pages.size()) + 1, countGuess);
      double avail =
          page_.height - page_.margins.top - page_.margins.bottom - p.headerHeight - p.footerHeight;
      // Without any room no block could be placed sensibly, so this is reported instead of
      // producing overfull pages.
      if (avail <= 0) throw StateError("Kopf- und Fußzeile lassen keinen Platz für den Inhalt.");
      double y = 0;
      while (!queue.empty()) {
        BlockPtr b = queue.back();
        // Tested before the height, so a break right after a full page ends that page and adds no
        // empty one. Two breaks in a row do leave an empty page, while a break at the very end
        // adds none.
        if (b->isPageBreak()) {
          queue.pop_back();
          break;
        }
        double h = b->height(ctx, width);
        if (y + h <= avail + kEps) {
          p.items.push_back({b, y});
          y += h;
          queue.pop_back();
          continue;
        }
        Split s = b->split(ctx, width, avail - y, p.items.empty());
        if (!s.head && p.items.empty()) s = {b, nullptr};  // never loop on a block
        if (s.head) p.items.push_back({s.head, y});
        queue.pop_back();
        // The page ends after a split, and the rest opens the next page with its full height
        // available.
        if (s.rest) queue.push_back(s.rest);
        break;
      }
      pages.push_back(std::move(p));
      if (queue.empty()) break;
    }
    return pages;
  };

  int guess = 1;
  std::vector<PageLayout> pages = paginate(guess);
  // Headers and footers may show the page count, which is known only after layout. Each pass
  // rebuilds them with the real count and stops once no height has changed. The number of passes
  // is limited because a new height can change the count, which can change the height again.
  for (int pass = 0; pass < 4; ++pass) {
    int count = static_cast<int>(pages.size());
    bool same = true;
    for (int i = 0; i < count; ++i) {
      // The old heights are those the body was laid out with, and `frame` is about to overwrite
      // them.
      double hh = pages[i].headerHeight, fh = pages[i].footerHeight;
      frame(pages[i], i + 1, count);
      same = same && std::abs(hh - pages[i].headerHeight) < kEps &&
             std::abs(fh - pages[i].footerHeight) < kEps;
    }
    if (same) break;
    pages = paginate(count);  // the real count changed the frame's height: lay out again
  }

  std::string out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &out, page_.width, page_.height);
  // Document properties are text for cairo as well and pass through the same cleaning as the page
  // content.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, pdfText(info.title).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, pdfText(info.author).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT,
                                 pdfText(info.subject).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                 pdfText(info.creator).c_str());
  cairo_t* cr = cairo_create(surface);
  Canvas canvas(ctx, cr);
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    const PageLayout& p = pages[i];
    if (background_) background_(canvas, PageInfo{i + 1, count});
    const double x = page_.margins.left;
    const double top = page_.margins.top + p.headerHeight;
    if (p.header) p.header->draw(canvas, x, page_.margins.top, width);
    for (const auto& it : p.items) it.block->draw(canvas, x, top + it.y, width);
    // Placed upwards from the bottom margin by its own height, so it ends at the margin however
    // tall it is.
    if (p.footer)
      p.footer->draw(canvas, x, page_.height - page_.margins.bottom - p.footerHeight, width);
    cairo_show_page(cr);
  }
  // A cairo context keeps its first error and ignores later drawing, so one check after all pages
  // is enough. It has to be read before the context is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Writes the remainder of the file, so the string is complete only now. Errors from this step
  // show up in the surface's status, which is why that is read afterwards.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw StateError(std::string("PDF konnte nicht geschrieben werden: ") +
                     cairo_status_to_string(status));
  }
  // Updated only when the PDF was written; after an exception the previous value stands.
  lastPageCount_ = count;
  return out;
}

}  // namespace korvane::pdf
