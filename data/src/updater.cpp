#include "data/src/updater.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/src/base/errors.h"
#include "core/src/base/json_bounded.h"
#include "core/src/sync/crypto.h"

namespace korvane {

namespace {

#ifndef KORVANE_UPDATE_SOURCE
#define KORVANE_UPDATE_SOURCE "https://www.korvane.de/korvane/download"
#endif
#ifndef KORVANE_UPDATE_KEY
#define KORVANE_UPDATE_KEY ""
#endif

Bytes fromHex(std::string_view hex) {
  Bytes out;
  if (hex.size() % 2 != 0) return {};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc() || end != hex.data() + i + 2) return {};
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

UpdateConfig& config() {
  static UpdateConfig c{KORVANE_UPDATE_SOURCE, fromHex(KORVANE_UPDATE_KEY)};
  return c;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string component(std::string_view s) {
  return QUrl::toPercentEncoding(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())))
      .toStdString();
}

// The whole number a version part reads as; 0 for anything else.
std::int64_t versionPart(std::string_view part) {
  if (part.empty()) return 0;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  return ec == std::errc() && end == part.data() + part.size() ? v : 0;
}

std::vector<std::int64_t> versionParts(std::string_view text) {
  text = trimmed(text.substr(0, text.find('+')));
  std::vector<std::int64_t> parts;
  for (std::size_t at = 0;;) {
    const std::size_t dot = text.find('.', at);
    parts.push_back(versionPart(text.substr(at, dot == std::string_view::npos ? dot : dot - at)));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts;
}

[[noreturn]] void unreadable(const std::string& why) {
  throw UpdateError("Update-Liste unlesbar: " + why);
}

std::string textOf(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    unreadable(where + " ohne Text „" + std::string(key) + "“.");
  return it->get<std::string>();
}

std::vector<std::string> textsOf(const Json& object, const char* key, const std::string& where) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return out;
  if (!it->is_array()) unreadable(where + ": „" + std::string(key) + "“ ist keine Liste.");
  for (const Json& item : *it) {
    if (!item.is_string())
      unreadable(where + ": „" + std::string(key) + "“ enthält etwas anderes als Text.");
    out.push_back(item.get<std::string>());
  }
  return out;
}

bool isHexDigest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool isLoopback(const QString& host) {
  return host == "localhost" || QHostAddress(host).isLoopback();
}

}  // namespace

const UpdateConfig& updateConfig() { return config(); }
void useUpdateConfig(UpdateConfig c) { config() = std::move(c); }

std::string updateUrl(std::string_view source, std::string_view file) {
  std::string base(trimmed(source));
  if (base.empty()) base = config().defaultSource;
  static constexpr std::string_view placeholder = "{datei}";
  if (base.find(placeholder) != std::string::npos) {
    const std::string encoded = component(file);
    for (std::size_t at = base.find(placeholder); at != std::string::npos;
         at = base.find(placeholder, at + encoded.size()))
      base.replace(at, placeholder.size(), encoded);
    return base;
  }
  if (base.ends_with('/')) base.pop_back();
  std::string out = base;
  for (std::size_t at = 0;;) {
    const std::size_t slash = file.find('/', at);
    out += "/" + component(file.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return out;
}

int vergleicheVersion(std::string_view a, std::string_view b) {
  const auto pa = versionParts(a), pb = versionParts(b);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string_view plattformKey() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

std::string_view plattformName() {
#ifdef _WIN32
  return "Windows";
#else
  return "Linux";
#endif
}

std::optional<std::string> updateAddressProblem(std::string_view url) {
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (u.isValid() && !u.host().isEmpty() &&
      (scheme == "https" || (scheme == "http" && isLoopback(u.host().toLower()))))
    return std::nullopt;
  return "Die Update-Quelle muss eine https-Adresse sein (http nur auf diesem Rechner): " +
         std::string(url);
}

std::string tokenFor(std::string_view source, std::string_view url, std::string_view token) {
  if (trimmed(source).empty() || token.empty()) return {};
  const QUrl configured(QString::fromStdString(updateUrl(source, kFeedFile)));
  const QUrl asked(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
  const bool same = configured.isValid() && asked.isValid() && !configured.host().isEmpty() &&
                    configured.scheme().toLower() == asked.scheme().toLower() &&
                    configured.host().toLower() == asked.host().toLower() &&
                    configured.port() == asked.port();
  return same ? std::string(token) : std::string();
}

void pruefeSignatur(std::string_view feed, std::string_view signature, const Bytes& key) {
  if (key.size() != 32) throw UpdateError(kUnsignedFeed);
  Bytes sig;
  try {
    sig = base64Decode(trimmed(signature));
  } catch (const FormatError&) {
    throw UpdateError(kUnsignedFeed);
  }
  if (sig.size() != 64 || !ed25519Verify(key, bytesOf(feed), sig)) throw UpdateError(kUnsignedFeed);
}

void checkDateiname(std::string_view name) {
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  if (name.empty() || control || name.front() == '.' ||
      name.find_first_of("/\\:") != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    throw UpdateError(kBadFileName);
}

UpdatePaket UpdatePaket::fromJson(const Json& j) {
  const std::string where = "Paket";
  if (!j.is_object()) unreadable("Das Paket ist kein Objekt.");
  UpdatePaket p;
  p.version = textOf(j, "version", where);
  p.datei = textOf(j, "datei", where);
  p.sha256 = lower(textOf(j, "sha256", where));
  if (!isHexDigest(p.sha256)) unreadable("Die Prüfsumme des Pakets ist keine SHA-256-Summe.");
  if (auto it = j.find("groesse"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) unreadable("Die Größe des Pakets ist keine Zahl.");
    const double size = it->get<double>();
    // A fraction is cut off; a size no file can have is bad input.
    if (!(size >= 0) || size > 9.0e15) unreadable("Die Größe des Pakets ist ungültig.");
    p.groesse = it->is_number_integer() ? it->get<std::int64_t>()
                                        : static_cast<std::int64_t>(std::trunc(size));
  }
  checkDateiname(p.dateiname());
  return p;
}

std::string UpdatePaket::dateiname() const {
  const auto slash = datei.rfind('/');
  return slash == std::string::npos ? datei : datei.substr(slash + 1);
}

bool UpdateInfo::verfuegbar() const {
  return paket && vergleicheVersion(paket->version, installiert) > 0;
}

UpdateInfo UpdateInfo::ausFeed(std::string_view text, std::string_view installiert,
                               std::string_view plattform) {
  Json feed;
  try {
    // Nesting deeper than any feed needs is refused before it is built.
    feed = parseJsonBounded(text, {.depth = 16});
  } catch (const std::exception&) {
    unreadable("Das ist kein JSON.");
  }
  if (!feed.is_object()) unreadable("Kein JSON-Objekt.");
  UpdateInfo info{std::string(installiert), std::string(plattform), std::nullopt, {}};
  if (auto it = feed.find("versionen"); it != feed.end() && !it->is_null()) {
    if (!it->is_array()) unreadable("„versionen“ ist keine Liste.");
    for (const Json& note : *it) {
      if (!note.is_object()) unreadable("Ein Eintrag in „versionen“ ist kein Objekt.");
      const std::string where = "Versionshinweis";
      UpdateHinweis h;
      h.version = textOf(note, "version", where);
      if (auto t = note.find("titel"); t != note.end() && !t->is_null()) {
        if (!t->is_string()) unreadable("Ein Titel in „versionen“ ist kein Text.");
        h.titel = t->get<std::string>();
      }
      for (const char* key : {"neu", "verbessert", "behoben"})
        for (auto& item : textsOf(note, key, where)) h.punkte.push_back(std::move(item));
      if (vergleicheVersion(h.version, installiert) > 0) info.hinweise.push_back(std::move(h));
    }
  }
  std::stable_sort(info.hinweise.begin(), info.hinweise.end(),
                   [](const UpdateHinweis& a, const UpdateHinweis& b) {
                     return vergleicheVersion(a.version, b.version) > 0;
                   });
  if (auto it = feed.find("pakete"); it != feed.end() && !it->is_null()) {
    if (!it->is_object()) unreadable("„pakete“ ist kein Objekt.");
    if (auto p = it->find(std::string(plattform)); p != it->end() && !p->is_null())
      info.paket = UpdatePaket::fromJson(*p);
  }
  return info;
}

std::string psQuote(std::string_view text) {
  // ' and U+2018 to U+201B (E2 80 98 … E2 80 9B in UTF-8) each end a quote there.
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    bool quote = text[i] == '\'';
    if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
      const auto third = static_cast<unsigned char>(text[i + 2]);
      n = 3;
      quote = third >= 0x98 && third <= 0x9B;
    }
    const std::string_view piece = text.substr(i, n);
    out += piece;
    if (quote) out += piece;
    i += n;
  }
  return out + "'";
}

std::string encodedCommand(std::string_view script) {
  const QString s = QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size()));
  QByteArray bytes;
  bytes.reserve(s.size() * 2);
  for (QChar c : s) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes.toBase64().toStdString();
}

ProgramCall windowsUpdateStart(const std::string& executable, const std::string& logFile,
                               bool currentUser, const std::string& installer) {
  const std::string script =
      "Start-Sleep -Seconds 2; $r = Start-Process -FilePath " + psQuote(installer) +
      " -ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS','" +
      (currentUser ? "/CURRENTUSER" : "/ALLUSERS") + "'," + psQuote("/LOG=\"" + logFile + "\"") +
      " -Wait -PassThru; Start-Process -FilePath " + psQuote(executable);
  return {"cmd.exe",
          {"/c", "start", "\"\"", "/min", "powershell.exe", "-NoProfile", "-ExecutionPolicy",
           "Bypass", "-WindowStyle", "Hidden", "-EncodedCommand", encodedCommand(script)}};
}

}  // namespace korvane
