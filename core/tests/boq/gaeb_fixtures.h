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

// A GAEB 2000 tender with what its reader treats specially: nested sections,
// a lot, RTF with groups, escapes and \u values, character references.
inline const char* kSampleP83 =
    "#begin[GAEB]\r\n#begin[PrjInfo]\r\n[Name]P-7[end]\r\n[Bez]Halle &#252;berdacht[end]\r\n"
    "#end[PrjInfo]\r\n#begin[Vergabe]\r\n[DP]83[end]\r\n#begin[LV]\r\n#begin[LVInfo]\r\n"
    "[SummeNachNL]1.000,00[end]\r\n"
    "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge]2[end]\r\n#end[LVGlied]\r\n"
    "#begin[LVGlied]\r\n[Typ]Position[end]\r\n[Laenge]4[end]\r\n#end[LVGlied]\r\n"
    "#end[LVInfo]\r\n#begin[LVBereich]\r\n[OZ]01[end]\r\n[Bez]Rohbau[end]\r\n[NLProz]2,5[end]\r\n"
    "[Summe]400,00[end]\r\n#begin[Los]\r\n#begin[Position]\r\n[OZ]0100105[end]\r\n[ME]m&#178;[end]"
    "\r\n"
    "[Menge]1.234,5[end]\r\n[EP]10,00[end]\r\n[GB]12.346,00[end]\r\n[PosArt]N[end]\r\n"
    "#begin[Beschreibung]\r\n"
    "[Kurztext]{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Beton \\'e4\\u8364?\\par x}[end]\r\n"
    "[Langtext]{\\rtf1{\\*\\gen x}Zeile\\tab 1\\par\\u55357?\\u56832?\\~\\{\\}}[end]\r\n"
    "#end[Beschreibung]\r\n#end[Position]\r\n#end[Los]\r\n#end[LVBereich]\r\n"
    "#begin[Hinweis]\r\n[Text]x[end]\r\n#end[Hinweis]\r\n#end[LV]\r\n#end[Vergabe]\r\n#end[GAEB]"
    "\r\n";

// A GAEB 90 tender of every record the reader takes, umlauts in code page 850.
inline const char* kSampleD83 =
    "00        83                                                  1122PPPPI90X000001\n"
    "01Projekt Nord                                                            000002\n"
    "11 1       N                                                              000003\n"
    "12Rohbau                                                                  000004\n"
    "11 1 1     N                                                              000005\n"
    "12Mauerarbeiten                                                           000006\n"
    "21 1 1  10 NNN         00000012500m2                                      000007\n"
    "23         00001050 0000013125                                            000008\n"
    "25Mauerwerk aus \x84\x94\x81\xE1                                                 000009\n"
    "26   Kalksandstein                                                        000010\n"
    "21 1 1  20AE           00000001000Psch                      R             000011\n"
    "31 1                                                                      000012\n";

inline const char* kOfficialDir = "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung";
inline const char* kOfficialX83 = "Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 04 04 2024.x83";
inline const char* kOfficialX84 =
    "BVBS_Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 11 06 2021.x84";
inline const char* kGaeb90Sample = "gaeb/gaeb90/Sample-2024-06-30_Result.d83";

}  // namespace korvane::testing
