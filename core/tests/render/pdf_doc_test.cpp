/*
 * Exercises the PDF layout layer on its own, without invoices. Blocks such as text, tables, rows
 * and images are added to a Document, which spreads them over pages in renderPdf; the tests then
 * read the file back to see what landed on which page. Much of it concerns page breaks: headers
 * repeat, kept blocks move whole and no line is lost. The image tests decode sample bytes, refuse
 * damaged or oversized ones and check how the accepted ones are placed and embedded.
 */
#include "core/src/render/pdf_doc.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/test_images.h"

namespace korvane::pdf {
namespace {

using korvane::testing::expectSoundPdf;
using korvane::testing::jpegBytes;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::pngBytes;
using korvane::testing::runPdfTool;
using korvane::testing::withOrientation;
using korvane::testing::wordSet;

Fonts interFonts() {
  return {korvane::testing::kInterRegular, korvane::testing::kInterSemiBold, {}};
}

int countOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Moves on by one character after a hit, so overlapping matches count too. An empty needle is
  // not meant to be passed.
  for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
    ++n;
  return n;
}

int pdfPages(const std::filesystem::path& pdf) {
  std::string info = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The footer is a callback because its text differs by page and needs the total page count, which
// depends on the finished layout.
Document pagedDoc() {
  Document doc(interFonts(), {.margins = Insets::all(mm(20))});
  doc.footer([](const PageInfo& p) {
    return text("Seite " + std::to_string(p.page) + " von " + std::to_string(p.pageCount),
                {.size = 7, .align = Align::right});
  });
  return doc;
}

Table positions(int n, const std::string& longText = {}) {
  // The middle column has no width of its own, unlike the two fixed ones beside it.
  Table t{.columns = {{.width = 40}, {}, {.width = 70}},
          .header = {text("Pos.", {.bold = true}), text("Bezeichnung", {.bold = true}),
                     text("Gesamt", {.bold = true, .align = Align::right})},
          .style = {.headerRule = 0.8, .rowRule = 0.3, .rowRuleColor = Color::rgb(0xBDBDBD)}};
  for (int i = 1; i <= n; ++i) {
    std::string name = "Position " + std::to_string(i);
    // Just row 2 takes the long text, so there is a normal row before it and, with n of 3, one
    // after it to show that the table goes on.
    if (i == 2 && !longText.empty()) name += "\n" + longText;
    t.rows.push_back(
        {text(std::to_string(i)), text(name), text("1.000,00 €", {.align = Align::right})});
  }
  return t;
}

TEST(PdfDoc, TableFlowsOverPagesWithHeaderOnEveryPageAndPageCount) {
  Document doc = pagedDoc();
  doc.add(text("Rechnung 2024-17", {.size = 15, .bold = true}));
  doc.add(spacer(mm(4)));
  doc.add(table(positions(120)));
  doc.add(text("Ende des Dokuments"));
  auto pdf = keepPdf("layer_table_120_rows", doc.renderPdf({.title = "Rechnung 2024-17"}));
  expectSoundPdf(pdf);
  int pages = pdfPages(pdf);
  ASSERT_GE(pages, 3);
  // pageCount() is read after renderPdf, and must agree with what pdfinfo finds in the file.
  EXPECT_EQ(doc.pageCount(), pages);
  for (int p = 1; p <= pages; ++p) {
    std::string t = pdfText(pdf, p);
    EXPECT_NE(t.find("Bezeichnung"), std::string::npos) << "header missing on page " << p;
    EXPECT_NE(t.find("Seite " + std::to_string(p) + " von " + std::to_string(pages)),
              std::string::npos);
  }
  std::string all = pdfText(pdf);
  auto w = wordSet(all);
  for (int i = 1; i <= 120; ++i) EXPECT_TRUE(w.count(std::to_string(i))) << i;
  // The amount appears once in each row, so 120 hits mean that no row was dropped or repeated at a
  // page break.
  EXPECT_EQ(countOf(all, "1.000,00 €"), 120);
  EXPECT_NE(pdfText(pdf, pages).find("Ende des Dokuments"), std::string::npos);
}

TEST(PdfDoc, RowLongerThanAPageContinuesOnTheNextWithTheHeader) {
  std::string longText;
  // Counting from 1001 keeps all numbers at four digits. With 1 to 150, "Textzeile 1" would also
  // be found in "Textzeile 10", and the count of one per line below would fail.
  for (int i = 1; i <= 150; ++i) longText += "Textzeile " + std::to_string(1000 + i) + "\n";
  Document doc = pagedDoc();
  doc.add(table(positions(3, longText)));
  auto pdf = keepPdf("layer_row_longer_than_page", doc.renderPdf());
  expectSoundPdf(pdf);
  int pages = pdfPages(pdf);
  ASSERT_GE(pages, 2);
  std::string all = pdfText(pdf);
  for (int i = 1; i <= 150; ++i) {
    EXPECT_EQ(countOf(all, "Textzeile " + std::to_string(1000 + i)), 1) << "line " << i;
  }
  EXPECT_NE(pdfText(pdf, 2).find("Bezeichnung"), std::string::npos);
  EXPECT_NE(all.find("Position 3"), std::string::npos);
}

TEST(PdfDoc, KeptTogetherBlockMovesWholeToTheNextPage) {
  Document doc = pagedDoc();
  double body = kA4Height - 2 * mm(20);
  // Leaves at most 60 points of the first page free, less than the six lines and their padding
  // need. A block that could split would start on page 1.
  doc.add(spacer(body - 60));
  std::vector<BlockPtr> lines;
  for (int i = 1; i <= 6; ++i) lines.push_back(text("Unterschriftzeile " + std::to_string(i)));
  doc.add(keepTogether(
      box(column(lines),
          {.padding = Insets::all(mm(4)), .border = Color::rgb(0x1F5F8B), .borderWidth = 0.8})));
  auto pdf = keepPdf("layer_keep_together", doc.renderPdf());
  ASSERT_EQ(pdfPages(pdf), 2);
  EXPECT_EQ(pdfText(pdf, 1).find("Unterschriftzeile"), std::string::npos);
  EXPECT_NE(pdfText(pdf, 2).find("Unterschriftzeile 1"), std::string::npos);
  EXPECT_NE(pdfText(pdf, 2).find("Unterschriftzeile 6"), std::string::npos);
}

TEST(PdfDoc, LongParagraphSplitsBetweenLinesAndLosesNothing) {
  std::string para;
  // Each word has its own number, so a word lost where the paragraph breaks between pages can be
  // named.
  for (int i = 0; i < 900; ++i) para += "Wort" + std::to_string(i) + " ";
  Document doc = pagedDoc();
  doc.add(text(para, {.size = 11, .lineSpacing = 1.5}));
  doc.add(pageBreak());
  doc.add(text("Nach dem Umbruch"));
  auto pdf = keepPdf("layer_long_paragraph", doc.renderPdf());
  int pages = pdfPages(pdf);
  ASSERT_GE(pages, 3);
  auto w = wordSet(pdfText(pdf));
  for (int i = 0; i < 900; ++i) EXPECT_TRUE(w.count("Wort" + std::to_string(i))) << i;
  EXPECT_NE(pdfText(pdf, pages).find("Nach dem Umbruch"), std::string::npos);
  // Together with the check above, this shows that the break put the closing text on a page of its
  // own and not below the paragraph.
  EXPECT_EQ(pdfText(pdf, pages - 1).find("Nach dem Umbruch"), std::string::npos);
}

TEST(PdfDoc, BadUtf8IsReplacedNotTruncated) {
  Document doc = pagedDoc();
  // \xC3 opens a two-byte sequence but a space follows, and \xFF never occurs in UTF-8. "Schluss"
  // stands behind both, so finding it shows that the text was not cut at the first bad byte.
  doc.add(text(std::string("Anfang \xC3 Mitte \xFF Schluss"), {}));
  auto pdf = keepPdf("layer_bad_utf8", doc.renderPdf());
  std::string t = pdfText(pdf);
  EXPECT_NE(t.find("Anfang"), std::string::npos);
  EXPECT_NE(t.find("Schluss"), std::string::npos);
}

TEST(PdfDoc, DecodesPngAndJpegAndRefusesWhatItCannotRead) {
  std::string why;
  auto png = Image::decode(pngBytes(120, 40), &why);
  ASSERT_TRUE(png) << why;
  EXPECT_EQ(png->width(), 120);
  auto jpg = Image::decode(jpegBytes(64, 32), &why);
  ASSERT_TRUE(jpg) << why;
  EXPECT_EQ(jpg->height(), 32);

  struct Case {
    std::string bytes;
    std::string message;
  } bad[] = {
      {"kein Bild", "weder ein PNG- noch ein JPEG-Bild"},
      {pngBytes(10, 10).substr(0, 60), "PNG-Bild ist beschädigt"},
      {jpegBytes(64, 64).substr(0, 300), "JPEG-Bild ist beschädigt"},
      {"", "weder"},
  };
  for (const auto& c : bad) {
    // The same string serves all cases; without clearing it, a message from an earlier case could
    // satisfy the check.
    why.clear();
    EXPECT_FALSE(Image::decode(c.bytes, &why));
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
  // Damage that Qt's readers mostly let pass (the image fuzz target's seeds): the settings
  // check decodes logos with this decoder to refuse them.
  const std::filesystem::path images = std::filesystem::path(KORVANE_SOURCE_DIR) / "fuzz" / "images";
  for (const char* name : {"damaged-no-iend-crc.png", "damaged-text-before-ihdr.png",
                           "damaged-no-eoi.jpg", "damaged-corrupt-scan.jpg"}) {
    why.clear();
    EXPECT_FALSE(Image::decode(korvane::testing::fileBytes(images / name), &why)) << name;
    EXPECT_NE(why.find("beschädigt"), std::string::npos) << name << ": " << why;
  }
  // PNG headers claiming too many pixels are refused before anything is allocated, also
  // when width times height would not fit in 64 bits (sides of 2^31 and 2^32 - 1).
  for (const std::string& sides : {std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8),
                                   std::string("\x80\x00\x00\x00\x80\x00\x00\x00", 8),
                                   std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),
                                   std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x01", 8)}) {
    std::string huge = pngBytes(4, 4);
    // Width and height start at byte 16 of a PNG, after 8 bytes of signature, 4 of chunk length
    // and 4 of chunk type. The chunk's checksum is not updated, so "zu groß" can only be reported
    // if the size is judged before the checksum.
    huge.replace(16, 8, sides);
    why.clear();
    EXPECT_FALSE(Image::decode(huge, &why));
    EXPECT_NE(why.find("zu groß"), std::string::npos) << why;
  }

  Document doc = pagedDoc();
  auto letterhead = Image::decode(jpegBytes(210, 297));
  // The callback holds letterhead by reference, so the image has to live until the document has
  // been rendered.
  doc.background(
      [&](Canvas& c, const PageInfo&) { c.image(*letterhead, 0, 0, kA4Width, kA4Height); });
  doc.add(image(png, {.height = mm(16), .align = Align::right}));
  doc.add(image(nullptr, {.height = mm(16)}));  // a logo that could not be read: just space
  doc.add(row({{text("links")}, {image(jpg, {.height = mm(10)}), mm(40)}}, mm(5), VAlign::middle));
  auto pdf = keepPdf("layer_images", doc.renderPdf());
  expectSoundPdf(pdf);
  auto list = runPdfTool("pdfimages -list '" + pdf.string() + "'").output;
  EXPECT_NE(list.find("jpeg"), std::string::npos) << list;  // embedded as it was
  // grep -c prints the number of matching lines, so "0" means that no image asks the viewer to
  // smooth it; -a makes grep treat the PDF as text.
  EXPECT_EQ(runPdfTool("grep -a -c '/Interpolate true' '" + pdf.string() + "'").output, "0\n");
}

// A camera's turned photo is shown upright: its displayed size swaps for quarter turns,
// while its bytes go into the PDF unchanged.
TEST(PdfDoc, JpegOrientationTurnsTheDrawingNotTheBytes) {
  const std::string plain = jpegBytes(200, 100, 0x2040C0);
  struct Case {
    int orientation, shown, width, height;
  };
  // Orientations 6 and 8 are quarter turns and swap 200 × 100 to 100 × 200, while 3 is a half turn
  // and keeps the size. 9 lies outside the EXIF range of 1 to 8 and is treated as 1, upright.
  for (const Case& c : {Case{1, 1, 200, 100}, Case{3, 3, 200, 100}, Case{6, 6, 100, 200},
                        Case{8, 8, 100, 200}, Case{9, 1, 200, 100}}) {
    auto img = Image::decode(withOrientation(plain, c.orientation));
    ASSERT_TRUE(img) << c.orientation;
    EXPECT_EQ(img->orientation(), c.shown);
    EXPECT_EQ(img->displayWidth(), c.width);
    EXPECT_EQ(img->displayHeight(), c.height);
    // width() stays that of the stored pixels, whatever the orientation; layout has to use
    // displayWidth().
    EXPECT_EQ(img->width(), 200);
  }
  Document doc = pagedDoc();
  doc.add(image(Image::decode(withOrientation(plain, 6)), {.width = 100, .height = 200}));
  // At most two lines: the rest of a long text is cut.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "Wort" + std::to_string(i) + " ";
  doc.add(row({{text(words + "Schluss", {.size = 8, .maxLines = 2}), 120}}));
  doc.add(text(std::vector<Span>{{.text = "Hinweis:", .bold = true, .underline = true}}));
  auto pdf = keepPdf("layer_orientation", doc.renderPdf());
  expectSoundPdf(pdf);
  auto list = runPdfTool("pdfimages -list '" + pdf.string() + "'").output;
  // pdfimages reports the stored size, so 200 by 100 here shows that the photo was not turned
  // before embedding.
  EXPECT_NE(list.find("200   100  rgb     3   8  jpeg"), std::string::npos) << list;
  // The text layer keeps the cut words behind the ellipsis, so the cut shows in the places.
  std::set<int> lines;
  double right = 0, left = 1e9;
  for (const auto& w : korvane::testing::pdfWords(pdf)) {
    if (w.text.rfind("Wort", 0) != 0) continue;
    // Words on one line share their top edge, so the number of different whole values is the
    // number of lines.
    lines.insert(static_cast<int>(w.yMin));
    left = std::min(left, w.xMin);
    right = std::max(right, w.xMax);
  }
  EXPECT_EQ(lines.size(), 2u);
  // The column is 120 wide; the half point allows for rounding in the reported positions.
  EXPECT_LE(right - left, 120.5);
}

TEST(PdfDoc, FooterTallEnoughToFillThePageIsRefused) {
  Document doc(interFonts(), {.margins = Insets::all(mm(20))});
  // A footer as high as the whole page leaves no room for content, so no number of pages could
  // hold the text. Rendering must end with an error instead of adding pages.
  doc.footer([](const PageInfo&) { return spacer(kA4Height); });
  doc.add(text("x"));
  EXPECT_THROW(doc.renderPdf(), StateError);
}

}  // namespace
}  // namespace korvane::pdf
