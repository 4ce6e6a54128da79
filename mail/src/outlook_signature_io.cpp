/*
 * Finds Outlook's signatures below APPDATA and loads one by name as a CustomSignature.
 * outlookSignatureNames gives names without extension; loadOutlookSignature takes such a name and
 * gathers the .htm file, the images from its companion folders and the optional .txt file.
 */
#include "mail/src/outlook_signature_io.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/src/base/text_case.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The suffix must be given in lower case, since only the text is lowered. The length test comes
// first because the subtraction would wrap round for a shorter text.
bool endsWithNoCase(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         lowerText(text.substr(text.size() - suffix.size())) == suffix;
}

// An empty file gives empty bytes; none means that opening or reading failed.
std::optional<Bytes> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return b;
}

// The entry of `folder` with that name in any letter case, as the Windows
// file system finds it.
std::optional<fs::path> entry(const fs::path& folder, const std::string& name) {
  // An exact match wins over one that differs in case.
  if (fs::exists(folder / name)) return folder / name;
  const std::string wanted = lowerText(name);
  for (const auto& e : fs::directory_iterator(folder))
    if (lowerText(e.path().filename().string()) == wanted) return e.path();
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> _dir() {
  const char* appData = std::getenv("APPDATA");
  if (appData == nullptr || *appData == '\0') return std::nullopt;
  fs::path dir = fs::path(appData) / "Microsoft" / "Signatures";
  if (!fs::is_directory(dir)) return std::nullopt;
  return dir;
}

std::vector<std::string> outlookSignatureNames() {
  std::vector<std::string> names;
  auto dir = _dir();
  if (!dir) return names;
  for (const auto& e : fs::directory_iterator(*dir)) {
    const std::string file = e.path().filename().string();
    // The suffix has four characters: "Firma.HTM" is listed as "Firma", while "Firma.html" does
    // not match.
    if (e.is_regular_file() && endsWithNoCase(file, ".htm"))
      names.push_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<CustomSignature> loadOutlookSignature(const std::string& name) {
  auto dir = _dir();
  if (!dir) return std::nullopt;
  auto htmPath = entry(*dir, name + ".htm");
  if (!htmPath || !fs::is_regular_file(*htmPath)) return std::nullopt;
  auto htm = readBytes(*htmPath);
  if (!htm) return std::nullopt;

  std::vector<std::pair<std::string, Bytes>> images;
  for (const char* suffix : {"-Dateien", "_files", "-Files"}) {
    auto folder = entry(*dir, name + suffix);
    if (!folder || !fs::is_directory(*folder)) continue;
    for (const auto& e : fs::directory_iterator(*folder)) {
      const std::string file = e.path().filename().string();
      if (!e.is_regular_file()) continue;
      if (!endsWithNoCase(file, ".png") && !endsWithNoCase(file, ".jpg") &&
          !endsWithNoCase(file, ".jpeg") && !endsWithNoCase(file, ".gif"))
        continue;
      auto bytes = readBytes(e.path());
      if (!bytes) continue;
      auto same = std::find_if(images.begin(), images.end(),
                               [&](const auto& image) { return image.first == file; });
      // The same file name in a later folder replaces the earlier bytes: logo.png in both
      // "-Dateien" and "_files" yields one image, the one from "_files".
      if (same != images.end())
        same->second = std::move(*bytes);
      else
        images.emplace_back(file, std::move(*bytes));
    }
  }
  std::optional<Bytes> txt;
  // The text version is optional: if it is missing or unreadable, txt stays none and loading goes
  // on.
  if (auto txtPath = entry(*dir, name + ".txt")) txt = readBytes(*txtPath);
  return CustomSignature::fromOutlook(*htm, images, "Outlook: " + name, txt);
}

}  // namespace korvane
