/*
 * Stores files attached to documents, projects and sheets in the "files" store, next to marks that
 * note a transfer to DATEV. An attachment is one record under "att-" plus its id: its own fields
 * as JSON and its content as base64 in "data". The record and its log entry go into the same
 * write. Lookups by owner use attachmentIndex_, which the first query builds and noteAttachmentKey
 * then adds to; each hit is compared with the stored record. The transfer marks have "datev-" keys
 * and are recognised by their "datevUpload" flag.
 */
#include <algorithm>

#include "core/src/base/base64.h"
#include "data/src/store.h"

namespace korvane {

namespace {

// Owner kinds other than "doc", sheets among them, fall under the projects right.
Permission attachmentRight(const std::string& owner) {
  return owner == "doc" ? Permission::documentsWrite : Permission::projectsWrite;
}
std::string attachmentArea(const std::string& owner) {
  return owner == "doc" ? "document" : "project";
}

// The newline separates the parts, so that "ab" with "c" and "a" with "bc" do not end up as the
// same key.
std::string ownerKey(const std::string& owner, const std::string& ownerId) {
  return owner + '\n' + ownerId;
}

}  // namespace

// Entries about a sheet are logged under the project that contains it. If no project has the
// sheet, the id itself is used and the entry is still written.
std::string Store::_attachmentLogId(const std::string& owner, const std::string& ownerId) const {
  if (owner == "sheet")
    for (const auto& p : projects)
      for (const auto& s : p.sheets)
        if (s.id == ownerId) return p.id;
  return ownerId;
}

// Runs inside the caller's transaction and checks no right; addAttachment does that beforehand.
// The size kept is that of the raw bytes, not of the longer base64 text.
Attachment Store::_putAttachment(Client t, const std::string& id, const std::string& owner,
                                 const std::string& ownerId, const std::string& name,
                                 std::string_view bytes, const std::string& note) {
  Attachment a{.id = id,
               .owner = owner,
               .ownerId = ownerId,
               .name = name,
               .mime = Attachment::mimeOf(name),
               .size = static_cast<std::int64_t>(bytes.size()),
               .addedAt = LocalDateTime::now(),
               .note = note};
  Json record = a.toJson();
  record["data"] = base64Encode(bytes);
  // Rounds up to whole kilobytes: 1 byte gives (1 + 1023) / 1024 = 1, 1025 bytes give 2, an empty
  // file 0.
  std::int64_t kb = (a.size + 1023) / 1024;
  _put("files", "att-" + a.id, record, t);
  _log(attachmentArea(owner), _attachmentLogId(owner, ownerId), "Anhang hinzugefügt",
       name + " (" + std::to_string(kb) + " KB)", t);
  return a;
}

Attachment Store::addAttachment(const std::string& owner, const std::string& ownerId,
                                const std::string& name, std::string_view bytes,
                                const std::string& note) {
  _require(attachmentRight(owner));
  Attachment a;
  _write([&](Client t) { a = _putAttachment(t, newId(), owner, ownerId, name, bytes, note); });
  _notify();
  return a;
}

void Store::deleteAttachment(const Attachment& a) {
  _require(attachmentRight(a.owner));
  // Both refusals come before the write, so a refused deletion leaves neither a changed record nor
  // a log entry. An owner that is not found does not hold the deletion back.
  if (a.owner == "doc")
    if (const SalesDoc* d = doc(a.ownerId); d && d->isFinal())
      throw StateError("Anhänge an abgeschlossenen Belegen können nicht gelöscht werden (GoBD).");
  if (a.owner == "sheet")
    if (auto [p, s] = _sheet(a.ownerId); s) _requireSheetDraft(*s);
  _write([&](Client t) {
    _del("files", "att-" + a.id, t);
    _log(attachmentArea(a.owner), _attachmentLogId(a.owner, a.ownerId), "Anhang gelöscht", a.name,
         t);
  });
  _notify();
}

std::optional<std::string> Store::attachmentBytes(const Attachment& a) const {
  auto stored = _read("files", "att-" + a.id);
  // No record gives nullopt, which the caller can tell apart from the empty string of an empty
  // file.
  if (!stored) return std::nullopt;
  auto bytes = base64Decode(readText(*stored, "data"));
  return std::string(bytes.begin(), bytes.end());
}

void Store::noteAttachmentKey(const std::string& key, const Json& record) const {
  // Until attachments() has built the index there is nothing to add to: that build reads the whole
  // store and picks the key up then.
  if (!attachmentIndex_ || !key.starts_with("att-")) return;
  const Json& owner = field(record, "owner");
  const Json& ownerId = field(record, "ownerId");
  if ((!owner.is_null() && !owner.is_string()) || (!ownerId.is_null() && !ownerId.is_string()))
    return;  // no owner anyone can ask for
  (*attachmentIndex_)[ownerKey(readText(record, "owner"), readText(record, "ownerId"))].insert(key);
}

std::vector<Attachment> Store::attachments(const std::string& owner,
                                           const std::string& ownerId) const {
  if (!attachmentIndex_) {
    // The empty index has to exist before the loop, because noteAttachmentKey returns at once
    // without one.
    attachmentIndex_.emplace();
    for (const auto& snap : textStore("files").find(Client(*db_)))
      noteAttachmentKey(snap.key().text(), *snap.valuePtr());
  }
  std::vector<Attachment> out;
  auto keys = attachmentIndex_->find(ownerKey(owner, ownerId));
  if (keys == attachmentIndex_->end()) return out;
  for (const mervask::Key& key : keys->second) {
    auto snap = textStore("files").record(key).getSnapshot(Client(*db_));
    // Keys are only ever added to the index here, so one may outlive its record or sit under a
    // former owner. Both cases are skipped, and the stored record decides.
    if (!snap) continue;
    const Json& v = snap->value();
    if (readText(v, "owner") != owner || readText(v, "ownerId") != ownerId) continue;
    out.push_back(Attachment::fromJson(v));
  }
  std::stable_sort(out.begin(), out.end(), [](const Attachment& x, const Attachment& y) {
    return LocalDateTime::compare(x.addedAt, y.addedAt) < 0;
  });
  return out;
}

void Store::markDatevUploaded(const std::string& kind, const std::string& refId,
                              const std::string& fileName, const std::string& to,
                              const std::string& via) {
  _require(Permission::reportsExport);
  LocalDateTime now = LocalDateTime::now();
  Json mark = Json::object();
  mark["datevUpload"] = true;
  mark["kind"] = kind;
  mark["refId"] = refId;
  mark["at"] = now.toIso();
  mark["to"] = to;
  mark["via"] = via;
  mark["fileName"] = fileName;
  _write([&](Client t) {
    // The microseconds in the key keep repeated transfers of one record side by side; datevUploads
    // picks the latest of them.
    _put("files", "datev-" + kind + "-" + refId + "-" + std::to_string(now.toEpochMicros()), mark,
         t);
    _log(kind == "doc" ? "document" : "expense", refId, "an DATEV übertragen",
         fileName + " (" + via + ")", t);
  });
  _notify();
}

// Returns the latest transfer per "kind/refId", for example "doc/17". The scan covers the whole
// "files" store, attachments included, so records without a true flag are passed over.
std::map<std::string, Store::DatevUpload> Store::datevUploads() const {
  std::map<std::string, DatevUpload> out;
  for (const auto& snap : textStore("files").find(Client(*db_))) {
    const auto held = snap.valuePtr();
    const Json& v = *held;
    auto flag = v.find("datevUpload");
    if (flag == v.end() || !flag->is_boolean() || !flag->get<bool>()) continue;
    LocalDateTime at;
    try {
      at = LocalDateTime::parse(readText(v, "at"));
    } catch (const std::exception&) {
      // An unreadable time drops this one mark and not the whole result.
      continue;
    }
    std::string key = readText(v, "kind") + "/" + readText(v, "refId");
    auto it = out.find(key);
    // Only a strictly later mark replaces the one found so far; at equal times the first stays.
    if (it != out.end() && LocalDateTime::compare(at, it->second.at) <= 0) continue;
    out[key] = DatevUpload{at, readText(v, "to"), readText(v, "via")};
  }
  return out;
}

}  // namespace korvane
