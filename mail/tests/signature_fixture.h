#pragma once

// A roaming application-data folder with the desktop mail program's
// signatures, as that program writes them: HTML in Windows-1252 with its own
// markup, images in "<name>_files", a file name in upper case.

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {

inline const std::string kFirmaSignatureHtm =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head>"
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">"
    "<!--[if gte mso 9]><xml><o:OfficeDocumentSettings/></xml><![endif]-->"
    "<style><!-- p.MsoNormal {margin:0cm} --></style></head>"
    "<body lang=DE><div class=WordSection1>"
    "<p class=MsoNormal>Mit freundlichen Gr\xFC\xDF"
    "en<o:p></o:p></p>"
    "<p class=MsoNormal><b>Anna M\xFCller</b> &#8211; Gesch\xE4"
    "ftsf\xFChrung</p>"
    "<p class=MsoNormal><img width=96 height=32 src=\"Firma_files/image001.png\"></p>"
    "</div></body></html>";

// Sets APPDATA to a fresh folder holding the signatures; gives the folder.
inline std::filesystem::path signatureAppData(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path appData = testOutDir("mail") / ("appdata-" + name);
  fs::remove_all(appData);
  fs::path dir = appData / "Microsoft" / "Signatures";
  fs::create_directories(dir / "Firma_files");
  fs::create_directories(dir / "Ablage");
  writeOut(dir / "Firma.htm", kFirmaSignatureHtm);
  writeOut(dir / "Firma_files" / "image001.png", std::string("\x89PNG\r\n\x1a\n-logo", 13));
  writeOut(dir / "Firma_files" / "filelist.xml", std::string("<xml/>"));
  writeOut(dir / "Kurz.HTM", std::string("<p>Gru\xDF</p>"));
  writeOut(dir / "Kurz.txt", std::string("Gru\xDF\r\nAnna"));
  writeOut(dir / "alt.htm", std::string("<p>alt</p>"));
  writeOut(dir / "Notiz.txt", std::string("keine Signatur"));
  writeOut(dir / "Ablage" / "Innen.htm", std::string("<p>innen</p>"));
  qputenv("APPDATA", appData.c_str());
  return dir;
}

}  // namespace korvane::testing
