#include "data/src/attachment.h"

#include <array>
#include <utility>

namespace korvane {

Attachment Attachment::fromJson(const Json& map) {
  Attachment a;
  a.id = readText(map, "id");
  a.owner = readText(map, "owner");
  a.ownerId = readText(map, "ownerId");
  a.name = readOptText(map, "name").value_or("Datei");
  a.mime = readOptText(map, "mime").value_or("application/octet-stream");
  a.size = readOptInt(map, "size").value_or(0);
  if (auto at = readOptText(map, "addedAt")) a.addedAt = LocalDateTime::parse(*at);
  a.note = readOptText(map, "note").value_or("");
  return a;
}

Json Attachment::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["owner"] = owner;
  j["ownerId"] = ownerId;
  j["name"] = name;
  j["mime"] = mime;
  j["size"] = size;
  j["addedAt"] = addedAt.toIso();
  j["note"] = note;
  return j;
}

std::string Attachment::mimeOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"xml", "application/xml"},
      {"x83", "application/xml"},
      {"x84", "application/xml"},
      {"x86", "application/xml"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"txt", "text/plain"},
      {"eml", "message/rfc822"},
  }};
  auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

}  // namespace korvane
