/*
 * Checks how Outlook signatures are found and loaded, and that damaged files end in a result or a
 * FormatError. The tested functions take no path but follow the APPDATA variable, so a test first
 * calls signatureAppData, which rebuilds a folder and points the variable at it. The variable
 * belongs to the whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <cstdlib>

#include "core/src/base/errors.h"
#include "core/tests/support/mutation.h"
#include "mail/src/outlook_signature_io.h"
#include "mail/tests/signature_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class OutlookSignature : public ::testing::Test {
 protected:
  void TearDown() override { qunsetenv("APPDATA"); }
};

// Capitals have lower codes than small letters, so "alt" comes last. "Kurz.HTM" counts despite its
// case, while "Notiz.txt" and the file inside "Ablage" do not.
TEST_F(OutlookSignature, NamesSortedByCharacterCodesAnyCaseTopLevelOnly) {
  testing::signatureAppData("names");
  EXPECT_EQ(outlookSignatureNames(), (std::vector<std::string>{"Firma", "Kurz", "alt"}));
}

TEST_F(OutlookSignature, NoFolderNoNames) {
  qunsetenv("APPDATA");
  EXPECT_FALSE(_dir());
  EXPECT_TRUE(outlookSignatureNames().empty());
  EXPECT_FALSE(loadOutlookSignature("Firma"));
  // A variable that points to a folder that does not exist must act like an unset one.
  qputenv("APPDATA", (testing::testOutDir("mail") / "appdata-fehlt").c_str());
  EXPECT_FALSE(_dir());
  EXPECT_TRUE(outlookSignatureNames().empty());
}

TEST_F(OutlookSignature, ImagesOfTheFilesFolderAreEmbedded) {
  testing::signatureAppData("load");
  auto s = loadOutlookSignature("Firma");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->source, "Outlook: Firma");
  ASSERT_EQ(s->images.size(), 1u);
  EXPECT_EQ(s->images[0].name, "image001.png");
  EXPECT_EQ(s->images[0].mime, "image/png");
  ASSERT_TRUE(s->images[0].cid);
  EXPECT_NE(s->html.find("cid:" + *s->images[0].cid), std::string::npos) << s->html;
  // The file holds the bytes FC and DF in Windows-1252; finding the word shows that they were
  // converted to UTF-8.
  EXPECT_NE(s->html.find("Grüßen"), std::string::npos) << s->html;
  EXPECT_EQ(s->html.find("<o:p>"), std::string::npos) << s->html;
  // Searching backwards from position 0 can match only at the very start, where the signature
  // separator belongs.
  EXPECT_EQ(s->text.rfind("-- \n", 0), 0u) << s->text;
  EXPECT_NE(s->text.find("Anna Müller"), std::string::npos) << s->text;

  // Upper-case ".HTM" with a ".txt" and no image folder.
  auto kurz = loadOutlookSignature("Kurz");
  ASSERT_TRUE(kurz);
  EXPECT_TRUE(kurz->images.empty());
  // "Anna" stands only in the .txt file, so the text comes from there and not from the HTML, with
  // CRLF turned into LF.
  EXPECT_EQ(kurz->text, "-- \nGruß\nAnna");
  EXPECT_FALSE(loadOutlookSignature("Notiz"));
}

TEST_F(OutlookSignature, MutatedSignatureFilesNeverCrash) {
  fs::path dir = testing::signatureAppData("mutants");
  const Bytes logo = {0x89, 'P', 'N', 'G'};
  testing::Mutator mutate({"<img src=\"Firma_files/image001.png\">", "%", "%zz", "charset=", "<!--",
                           "<![if", "&#", "\xFF\xFE", "<body", "</div>"});
  // 400 is the default; the slower round through files below takes a twentieth, which is 20.
  const std::size_t count = testing::mutantCount("KORVANE_MUTANTS", 400);
  testing::expectEveryMutantHandled<FormatError>(
      "mail", "signature", testing::kFirmaSignatureHtm, count, mutate,
      [&](const std::string& m) {
        CustomSignature::fromOutlook(Bytes(m.begin(), m.end()), {{"image001.png", logo}},
                                     "Outlook: Firma");
      },
      std::chrono::milliseconds(500));
  // The same through the files, a few of them.
  testing::expectEveryMutantHandled<FormatError>(
      "mail", "signature-file", testing::kFirmaSignatureHtm, count / 20, mutate,
      [&](const std::string& m) {
        testing::writeOut(dir / "Firma.htm", m);
        loadOutlookSignature("Firma");
      },
      std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace korvane
