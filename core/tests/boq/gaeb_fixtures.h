#pragma once

// Small GAEB files for the tests of the readers and the bid export, and the
// corpus files they run against.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tests/support/test_paths.h"

namespace korvane::testing {

// A DA XML tender of phase 83: the breakdown (BoQBkdn elements), the body.
inline std::string x83(const std::string& body, const std::string& breakdown = "",
                       const std::string& boqInfoTail = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\n"
         " <PrjInfo><NamePrj>P-1</NamePrj><LblPrj>Neubau Schule</LblPrj></PrjInfo>\n"
         " <Award><DP>83</DP><BoQ><BoQInfo><Name>LV</Name>" +
         breakdown + boqInfoTail + "</BoQInfo>\n  <BoQBody>" + body +
         "</BoQBody>\n </BoQ></Award>\n</GAEB>\n";
}

inline std::string bkdn(const std::string& type, int length) {
  return "<BoQBkdn><Type>" + type + "</Type><Length>" + std::to_string(length) +
         "</Length></BoQBkdn>";
}

// Level widths 2 and 2, item width 4, an index of one.
inline std::string bkdn2x2x4() {
  return bkdn("BoQLevel", 2) + bkdn("BoQLevel", 2) + bkdn("Item", 4) + bkdn("Index", 1);
}

inline std::string ctgy(const std::string& rno, const std::string& title, const std::string& body,
                        const std::string& extra = "") {
  return "<BoQCtgy RNoPart=\"" + rno + "\"><LblTx><p><span>" + title + "</span></p></LblTx>" +
         extra + "<BoQBody>" + body + "</BoQBody></BoQCtgy>";
}

// An item with its RNoPart and the children given (Qty, QU, ...) and a short text.
inline std::string item(const std::string& rno, const std::string& children,
                        const std::string& shortText = "Mauerwerk", const std::string& attrs = "") {
  return "<Item RNoPart=\"" + rno + "\"" + attrs + ">" + children +
         "<Description><CompleteText><OutlineText><OutlTxt><TextOutlTxt><p><span>" + shortText +
         "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description></Item>";
}

inline std::string itemlist(const std::string& items) {
  return "<Itemlist>" + items + "</Itemlist>";
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every GAEB file of the corpus: the DA XML files of any phase and the GAEB 90 file.
inline std::vector<std::filesystem::path> gaebCorpusFiles(const std::filesystem::path& corpora) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpora / "gaeb")) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.size() >= 3 && (ext[1] == 'x' || ext[1] == 'd' || ext[1] == 'p') && ext[2] == '8')
      out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline const char* kOfficialDir = "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung";
inline const char* kOfficialX83 = "Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 04 04 2024.x83";
inline const char* kOfficialX84 =
    "BVBS_Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 11 06 2021.x84";
inline const char* kGaeb90Sample = "gaeb/gaeb90/Sample-2024-06-30_Result.d83";

}  // namespace korvane::testing
