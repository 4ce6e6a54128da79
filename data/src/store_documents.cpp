/*
 * Saves, finalises, cancels and deletes sales documents and keeps the books, the cached lists and
 * the log in step with them. A change is made on a copy, written together with its log entry and
 * the other records it affects, and then moved into the caches. Without a session, finalising and
 * cancelling happen on this device; with one, the server does it after a sync, and its answer is
 * applied and checked here. The rest handles the queue of documents waiting to be finalised, the
 * next contact number and an index that finds log entries by record id.
 */
#include <algorithm>
#include <chrono>

#include "core/src/base/base64.h"
#include "core/src/base/money.h"
#include "data/src/store.h"

namespace korvane {

namespace {

std::string docDetail(const SalesDoc& d) {
  return std::string(label(d.type)) + " " + d.displayNumber();
}

// Judges by the stored JSON, since the object in memory may hold unsaved edits. No record, no
// field and a null field all count as a draft.
bool storedFinal(const std::optional<Json>& stored) {
  if (!stored) return false;
  auto it = stored->find("finalizedAt");
  return it != stored->end() && !it->is_null();
}

std::string eurText(const Decimal& amount) { return fmtDe(amount) + " €"; }

}  // namespace

// ---- books ----

SalesDocs::Shared Store::sharedDocs() const {
  SalesDocs::Shared all;
  all.reserve(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) all.push_back(docs.shared(i));
  return all;
}

Books& Store::books() {
  // Built on first use and from then on updated one document at a time through booksKeep and
  // booksDrop.
  if (!books_) books_ = Books::sharing(company(), sharedDocs());
  return *books_;
}

// One document in or out: the books keep every other document's figures,
// the lists every other document's search text. The list's own record is
// shared with the books, any other instance copied.
void Store::booksKeep(const SalesDoc& d) {
  docSearchTexts_.forget(d.id);
  if (!books_) return;
  if (auto own = docs.shared(d))
    books_->upsertDocument(std::move(own));
  else
    books_->upsertDocument(d);
}

// Has to come before a cached document is overwritten in place: the books share that very record
// and would otherwise see it change under figures already calculated. booksKeep afterwards gives
// them the new state.
void Store::booksUnshare(const SalesDoc& d) {
  if (books_) books_->unshare(d);
}

void Store::booksDrop(const std::string& id) {
  docSearchTexts_.forget(id);
  if (books_) books_->removeDocument(id);
}

// ---- lookups ----

SalesDoc* Store::doc(const std::optional<std::string>& id) const {
  // An absent id gives nullptr just like an unknown one, so callers can pass an optional reference
  // such as sourceDocId straight in.
  return id ? docs.find(*id) : nullptr;
}

void Store::_requireStoredDraft(const std::string& id) const {
  // Reads the store again, because the caller's instance may still look like a draft after the
  // stored one was finalised. A document never saved has no record and passes.
  auto stored = _read("documents", id);
  if (storedFinal(stored))
    throw StateError("Dieser Beleg wurde inzwischen abgeschlossen (" + readText(*stored, "number") +
                     "). Bitte die Seite neu öffnen.");
}

// A payment added, changed or removed in a locked period is refused, also
// when it reaches the document through a plain save.
void Store::checkPaymentsOpen(const Json* stored, const std::vector<Payment>& payments) const {
  // Matches old and new payments by id and takes each match out of this map, so what is left at
  // the end was removed. With A and B stored and a changed B plus a new C coming in, B is checked
  // on its old and new date, C on its own, and A as a removal. Without a stored record each
  // payment counts as new.
  std::map<std::string, Payment> before;
  if (stored)
    if (auto it = stored->find("payments"); it != stored->end() && it->is_array())
      for (const auto& p : *it) {
        Payment pay = Payment::fromJson(p);
        before.emplace(pay.id, pay);
      }
  for (const auto& p : payments) {
    auto old = before.find(p.id);
    if (old == before.end()) {
      _requireOpen(p.date, "Eine Zahlung");
    } else {
      if (!(old->second == p)) {
        // Both dates matter: the old one because the payment leaves that period, the new one
        // because it enters the other.
        _requireOpen(old->second.date, "Das Ändern einer Zahlung");
        _requireOpen(p.date, "Das Ändern einer Zahlung");
      }
      before.erase(old);
    }
  }
  for (const auto& [id, p] : before) _requireOpen(p.date, "Das Entfernen einer Zahlung");
}

// ---- saving ----

SalesDoc& Store::saveDoc(SalesDoc& d, const std::string& action) { return _saveDoc(d, action, {}); }

// Common path for saving a whole document. What the caller passes as `more` runs in the same
// transaction, so its records are written together with the document or not at all.
SalesDoc& Store::_saveDoc(SalesDoc& d, const std::string& action,
                          const std::function<void(Client)>& more) {
  const std::string id = d.id;
  SalesDoc next = d;
  std::vector<SalesDoc> credited;
  try {
    _require(Permission::documentsWrite);
    auto stored = _read("documents", id);
    if (storedFinal(stored) && !SalesDoc::changeAllowed(*stored, next.toJson()))
      throw StateError(
          "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.");
    checkPaymentsOpen(stored ? &*stored : nullptr, next.payments);
    // A finalised credit note changes the payment state of what it credits.
    if (next.type == DocType::creditNote && next.isFinal()) {
      // creditNotesFor below answers from the books, so the credit note has to be in them before
      // it is written.
      booksKeep(next);
      for (const auto& other : docs) {
        if (other.id == id) continue;
        auto notes = books().creditNotesFor(other);
        if (std::none_of(notes.begin(), notes.end(),
                         [&](const SalesDoc* n) { return n->id == id; }))
          continue;
        // The new status is worked out on a copy, as the write may still fail. Documents whose
        // status stays the same are neither written nor logged.
        SalesDoc copy = other;
        books().updatePaymentStatus(copy);
        if (copy.status != other.status) credited.push_back(std::move(copy));
      }
    }
    _write([&](Client t) {
      _put("documents", id, next.toJson(), t);
      _log("document", id, action, docDetail(next), t);
      for (const auto& c : credited) {
        _put("documents", c.id, c.toJson(), t);
        _log("document", c.id,
             "Status nach Gutschrift " + next.displayNumber() + ": " + std::string(name(c.status)),
             docDetail(c), t);
      }
      if (more) more(t);
    });
  } catch (...) {
    restore(docs, "documents", id);
    // A credit note the books were given ahead of its write goes again.
    if (!docs.find(id)) booksDrop(id);
    throw;
  }
  SalesDoc* cached = docs.find(id);
  if (cached) {
    // If the caller passed the cached instance, it already holds the same content as `next` and
    // needs no copying.
    if (cached != &d) {
      booksUnshare(*cached);
      *cached = next;
    }
  } else {
    cached = &docs.add(next);
  }
  booksKeep(*cached);
  // The credited documents reach the cache only now, after the write.
  for (auto& c : credited) {
    if (auto* o = docs.find(c.id)) {
      booksUnshare(*o);
      *o = std::move(c);
      booksKeep(*o);
    } else {
      booksKeep(c);
    }
  }
  _notify();
  return *cached;
}

SalesDoc& Store::finalizeDoc(SalesDoc& d) { return _finalizeDoc(d, {}); }

// Finalises on this device and refuses when there is a session, because then the server does it.
// Up to the write only copies and the books' own settings change, and both can be taken back.
SalesDoc& Store::_finalizeDoc(SalesDoc& d, const std::function<void(Client)>& more) {
  const std::string id = d.id;
  try {
    _require(Permission::documentsFinalize);
    _requireOpen(d.date, "Ein Beleg");
    _requireStoredDraft(id);
    if (session)
      throw ServerUnreachable(
          "Abschließen erfordert eine Verbindung zum Server: Die Synchronisierung ist auf diesem "
          "Gerät nicht verfügbar.");
    // The number range lives in the company record; defaults must not replace it.
    _requireCompanyReadable();
  } catch (...) {
    restore(docs, "documents", id);
    throw;
  }
  SalesDoc next = d;
  Books& b = books();
  // Finalising moves the number counters in the books' settings. Putting this snapshot back on
  // failure means that a refused attempt uses up no number.
  CompanySettings snapshot = company();
  auto undo = [&] {
    b.company = CompanySettings(snapshot);
    restore(docs, "documents", id);
  };
  std::optional<SalesDoc> offer;
  std::vector<Project> sheetsChanged;
  std::optional<ContactRecord> personal;
  try {
    b.finalize(next);
    // Its bookings go to the customer's own account from the first one on.
    if (isInvoiceLike(next.type)) personal = _withPersonalAccount(next.contactId, true);
    // Numbers must be unique only within a sequence: documents whose types have different sequence
    // keys may carry the same number.
    const auto key = sequenceKey(next.type);
    for (const auto& other : docs)
      if (other.id != id && other.number == next.number && sequenceKey(other.type) == key)
        throw StateError(
            "Die Belegnummer " + next.displayNumber() +
            " ist schon vergeben. Bitte den Nummernkreis in den Einstellungen prüfen.");
    // `offer` holds the source document whose status moves on, be it an offer or an order
    // confirmation. An offer becomes invoiced when the new document is invoice-like and accepted
    // otherwise; an order confirmation becomes invoiced only if it is final and still open.
    if (const SalesDoc* source = doc(next.sourceDocId);
        source && source->type == DocType::offer && next.type != DocType::offer) {
      offer = *source;
      offer->status = isInvoiceLike(next.type) ? DocStatus::invoiced : DocStatus::accepted;
    } else if (source && source->type == DocType::orderConfirmation && source->isFinal() &&
               isInvoiceLike(next.type) && source->status == DocStatus::open) {
      // The order is invoiced as well: it no longer waits for its invoice.
      offer = *source;
      offer->status = DocStatus::invoiced;
    }
    // Fills sheetsChanged with copies; the cached projects are replaced after the write.
    _noteSheets(next, "abgerechnet", "mit " + next.displayNumber(), false, sheetsChanged);
    // The advanced counters and the numbered document belong in one transaction. Written apart, a
    // failure between them could give a number out twice or leave a gap.
    _write([&](Client t) {
      _put("settings", "company", b.company.toJson(), t);
      _put("documents", id, next.toJson(), t);
      _log("document", id, "abgeschlossen", docDetail(next), t);
      if (offer) _put("documents", offer->id, offer->toJson(), t);
      for (const auto& p : sheetsChanged) {
        _put("projects", p.id, p.toJson(), t);
        _log("project", p.id, "Aufmaßblätter abgerechnet", "mit " + next.displayNumber(), t);
      }
      if (personal) _writePersonalAccount(*personal, t);
      if (more) more(t);
    });
  } catch (...) {
    undo();
    throw;
  }
  // From here nothing is refused any more: the settings, the contact, the document, its source and
  // the projects move into the caches.
  company_ = CompanySettings(b.company);
  if (personal)
    if (auto* cached = contacts.find(personal->id)) *cached = std::move(*personal);
  SalesDoc& kept = keep(docs, d, std::move(next));
  booksKeep(kept);
  if (offer) {
    if (auto* cached = docs.find(offer->id)) {
      booksUnshare(*cached);
      *cached = std::move(*offer);
      booksKeep(*cached);
    } else {
      booksKeep(*offer);
    }
  }
  for (auto& p : sheetsChanged)
    if (auto* cached = projects.find(p.id)) *cached = std::move(p);
  _notify();
  return kept;
}

// Finalises through the server, or on this device when there is no session. `d` is held by
// reference across the suspensions and must live until the task has finished.
QCoro::Task<void> Store::finalizeDocAsync(SalesDoc& d) {
  if (!session) {
    finalizeDoc(d);
    co_return;
  }
  const std::string id = d.id;
  _require(Permission::documentsFinalize);
  _requireOpen(d.date, "Ein Beleg");
  _requireStoredDraft(id);
  // Checked here before the server is asked, with the errors joined line by line so that the user
  // sees them together.
  DocCheck check = books().check(d);
  if (!check.ok()) {
    std::string message;
    for (const std::string& e : check.errors) message += (message.empty() ? "" : "\n") + e;
    throw StateError(message);
  }
  co_await sync();
  // The task was suspended during sync(), and the session may have ended in the meantime.
  if (!session)
    throw ServerUnreachable("Abschließen erfordert eine Verbindung zum Server: nicht verbunden");
  auto api = _api();
  std::vector<SyncChange> changes;
  std::optional<SyncException> failure;
  try {
    // The request gets its own copies, so changes to the document or the settings while it runs do
    // not reach it.
    std::string device = session->deviceId;
    SalesDoc copy = d;
    CompanySettings settings = company();
    changes = co_await api->finalize(std::move(device), std::move(copy), std::move(settings));
  } catch (const SyncException& e) {
    failure = e;
  }
  if (failure) {
    // A status other than 0 means the server answered and refused; 0 is treated as not reached.
    // _runFinalizeQueue depends on the two exception types: the first is noted for the document,
    // the second ends the run.
    if (failure->status() != 0) throw StateError(failure->what());
    throw ServerUnreachable("Abschließen erfordert eine Verbindung zum Server: " +
                            std::string(failure->what()));
  }
  // Success only with this document back, finalised and numbered.
  const char* notDone = "Der Server hat den Beleg nicht abgeschlossen zurückgegeben.";
  // If several changes concern this document, the last one decides.
  bool back = false;
  for (const SyncChange& c : changes)
    if (c.entity == "documents" && c.id == id && !c.isDeletion())
      back = !field(c.data, "finalizedAt").is_null() && field(c.data, "number").is_string();
  if (!back) throw StateError(notDone);
  std::vector<std::string> notes;
  _apply(changes, notes);
  // The answer alone is not enough: the document must also have arrived finalised and numbered in
  // the local list.
  SalesDoc* stored = docs.find(id);
  if (!stored || !stored->finalizedAt || !stored->number) throw StateError(notDone);
  // Carries over what finalising sets, so the caller's instance matches the server's record before
  // it becomes the cached one.
  d.number = stored->number;
  d.finalizedAt = stored->finalizedAt;
  d.status = stored->status;
  d.dueDate = stored->dueDate;
  d.validUntil = stored->validUntil;
  booksUnshare(*stored);
  *stored = d;
  booksKeep(*stored);
  std::vector<Project> sheetsChanged;
  // The sheets are noted in a write of their own, after the server's changes have already been
  // applied.
  _noteSheets(d, "abgerechnet", "mit " + d.displayNumber(), false, sheetsChanged);
  _write([&](Client t) {
    _log("document", id, "abgeschlossen (Server)", docDetail(d), t);
    for (const auto& p : sheetsChanged) {
      _put("projects", p.id, p.toJson(), t);
      _log("project", p.id, "Aufmaßblätter abgerechnet", "mit " + d.displayNumber(), t);
    }
  });
  for (auto& p : sheetsChanged)
    if (auto* cached = projects.find(p.id)) *cached = std::move(p);
  _notify();
}

QCoro::Task<std::vector<std::string>> Store::_runFinalizeQueue() {
  std::vector<std::string> notes;
  // A run is suspended while it waits for the server, so a second call can come in between. It
  // returns at once without notes instead of sending the same documents again.
  if (finalizeRunning) co_return notes;
  finalizeRunning = true;
  std::exception_ptr error;
  try {
    // Works on a copy of the ids, because queueFinalize replaces finalizeQueue while the loop
    // runs.
    const std::vector<std::string> ids = finalizeQueue;
    for (const std::string& id : ids) {
      const SalesDoc* cached = docs.find(id);
      if (!cached || cached->finalizedAt) {
        // Deleted or already finalised in the meantime, so there is nothing left to wait for.
        queueFinalize(id, false);
        continue;
      }
      SalesDoc work = *cached;
      std::optional<std::string> refused;
      bool unreachable = false;
      try {
        co_await finalizeDocAsync(work);
      } catch (const ServerUnreachable&) {
        unreachable = true;
      } catch (const StateError& e) {
        refused = e.what();
      }
      // Without the server the later documents would fail too. This one and those after it stay
      // queued for the next run.
      if (unreachable) break;
      const std::string what = std::string(label(work.type)) + " ";
      if (refused) {
        // A refused document stays in the queue as well, with its reason kept until it is queued
        // again, finalised or deleted.
        finalizeErrors[id] = *refused;
        notes.push_back("Vorgemerkt, aber nicht abgeschlossen: " + what +
                        (work.number ? *work.number : std::string("Entwurf")) + ": " + *refused);
      } else {
        queueFinalize(id, false);
        notes.push_back("Vorgemerkt und jetzt abgeschlossen: " + what + work.displayNumber());
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  // Reset on failure too, hence the exception kept above and rethrown here; otherwise no later run
  // would start.
  finalizeRunning = false;
  if (error) std::rethrow_exception(error);
  co_return notes;
}

QCoro::Task<SalesDoc*> Store::cancelDocAsync(SalesDoc& d) {
  if (!session) co_return &cancelDoc(d);
  const std::string id = d.id;
  _require(Permission::documentsFinalize);
  co_await sync();
  if (!session)
    throw StateError("Stornieren erfordert eine Verbindung zum Server: nicht verbunden");
  auto api = _api();
  std::vector<SyncChange> changes;
  std::optional<std::string> failure;
  try {
    std::string device = session->deviceId;
    std::string which = id;
    // Unsaved edits in the cached copy of a finalised document must not go to the server with the
    // cancellation.
    SalesDoc copy = _storedOrCached(d);
    CompanySettings settings = company();
    changes = co_await api->cancel(std::move(device), std::move(which), std::move(settings),
                                   std::move(copy));
  } catch (const SyncException& e) {
    failure = e.what();
  }
  // Unlike in finalizeDocAsync the status makes no difference here: each sync failure becomes a
  // StateError.
  if (failure) throw StateError("Stornieren erfordert eine Verbindung zum Server: " + *failure);
  // Success only with a finalised, numbered cancellation of this document first.
  const char* notDone = "Der Server hat keine Stornorechnung zu diesem Beleg zurückgegeben.";
  if (changes.empty() || changes[0].entity != "documents" || changes[0].isDeletion() ||
      field(changes[0].data, "cancelsId") != Json(id) ||
      !field(changes[0].data, "number").is_string() ||
      field(changes[0].data, "finalizedAt").is_null())
    throw StateError(notDone);
  const std::string stornoId = changes[0].id;
  std::vector<std::string> notes;
  _apply(changes, notes);
  if (!docs.find(stornoId)) throw StateError(notDone);
  // The original is marked as cancelled here and linked to its cancellation, and the cached record
  // and the books follow.
  d.status = DocStatus::cancelled;
  d.cancelledById = stornoId;
  if (SalesDoc* cached = docs.find(id)) {
    booksUnshare(*cached);
    *cached = d;
    booksKeep(*cached);
  }
  std::vector<Project> sheetsChanged;
  const std::string detail = "Rechnung " + d.displayNumber() + " storniert";
  _noteSheets(d, "wieder freigegeben", detail, true, sheetsChanged);
  // The write is needed only if the invoice had billed sheets; otherwise there is nothing more to
  // store.
  if (!sheetsChanged.empty()) {
    _write([&](Client t) {
      for (const auto& p : sheetsChanged) {
        _put("projects", p.id, p.toJson(), t);
        _log("project", p.id, "Aufmaßblätter wieder freigegeben", detail, t);
      }
    });
    for (auto& p : sheetsChanged)
      if (auto* cached = projects.find(p.id)) *cached = std::move(p);
    _notify();
  }
  co_return docs.find(stornoId);
}

// Cancels on this device and returns the new cancellation document. As with finalising, a session
// means that the server has to do it.
SalesDoc& Store::cancelDoc(SalesDoc& d) {
  const std::string id = d.id;
  try {
    _require(Permission::documentsFinalize);
    if (session)
      throw StateError(
          "Stornieren erfordert eine Verbindung zum Server: Die Synchronisierung ist auf diesem "
          "Gerät nicht verfügbar.");
    _requireCompanyReadable();
  } catch (...) {
    restore(docs, "documents", id);
    throw;
  }
  SalesDoc invoice = _storedOrCached(d);
  Books& b = books();
  CompanySettings snapshot = company();
  SalesDoc storno;
  std::vector<Project> sheetsChanged;
  try {
    // Returns the cancellation and updates `invoice` along the way, which is why both documents
    // and the settings with the moved counter are written together.
    storno = b.cancel(invoice);
    const std::string detail = "Rechnung " + invoice.displayNumber() + " storniert";
    _noteSheets(invoice, "wieder freigegeben", detail, true, sheetsChanged);
    _write([&](Client t) {
      _put("settings", "company", b.company.toJson(), t);
      _put("documents", storno.id, storno.toJson(), t);
      _put("documents", id, invoice.toJson(), t);
      _log("document", id, "storniert", "durch " + storno.displayNumber(), t);
      _log("document", storno.id, "abgeschlossen", "Stornorechnung " + storno.displayNumber(), t);
      for (const auto& p : sheetsChanged) {
        _put("projects", p.id, p.toJson(), t);
        _log("project", p.id, "Aufmaßblätter wieder freigegeben", detail, t);
      }
    });
  } catch (...) {
    // Takes the counters in the books back, so a failed cancellation uses up no number.
    b.company = CompanySettings(snapshot);
    restore(docs, "documents", id);
    throw;
  }
  company_ = CompanySettings(b.company);
  booksKeep(keep(docs, d, std::move(invoice)));
  SalesDoc& kept = docs.add(std::move(storno));
  booksKeep(kept);
  for (auto& p : sheetsChanged)
    if (auto* cached = projects.find(p.id)) *cached = std::move(p);
  _notify();
  return kept;
}

// Copies of the projects whose sheets the document bills, with the event noted.
void Store::_noteSheets(const SalesDoc& d, const std::string& action, const std::string& detail,
                        bool detach, std::vector<Project>& changed) const {
  // Leaves the cached projects alone: copies go to `changed`, and the caller writes them and then
  // swaps them in. With `detach` the sheets lose their link to the document and can be billed
  // again.
  for (const auto& p : projects) {
    if (std::none_of(p.sheets.begin(), p.sheets.end(),
                     [&](const MeasurementSheet& s) { return s.docId == d.id; }))
      continue;
    Project copy = p;
    for (auto& s : copy.sheets) {
      // The link is compared before it is cleared. Sheets of the same project that belong to other
      // documents get no history entry.
      if (s.docId != d.id) continue;
      if (detach) s.docId.reset();
      s.history.push_back(
          {.at = LocalDateTime::now(), .user = sessionUser(), .action = action, .detail = detail});
    }
    changed.push_back(std::move(copy));
  }
}

// Deletes a draft and releases what it had billed: working times of employees, sheets and time
// entries of projects. The records released, the queue and the deletion share one write.
void Store::deleteDraft(SalesDoc& d) {
  _require(Permission::documentsWrite);
  if (d.isFinal())
    throw StateError(
        "Abgeschlossene Belege können nicht gelöscht werden (GoBD). Bitte stornieren.");
  // isFinal() looked at the caller's instance; this looks at the store, where the document may
  // have been finalised since.
  _requireStoredDraft(d.id);
  // A copy, because `d` may be the cached document that is removed further down.
  const std::string id = d.id;
  std::vector<Employee> freedEmployees;
  for (const auto& e : employees) {
    Employee copy = e;
    bool changed = false;
    for (auto& w : copy.times)
      if (w.docId == id) w.docId.reset(), changed = true;
    if (changed) freedEmployees.push_back(std::move(copy));
  }
  std::vector<Project> changedProjects;
  _noteSheets(d, "wieder freigegeben", "Rechnungsentwurf gelöscht", true, changedProjects);
  for (const auto& p : projects) {
    // _noteSheets may already have copied this project to release its sheets. The time entries
    // must be released on that same copy, as a second one would bring the old sheet links back
    // when written.
    auto known = std::find_if(changedProjects.begin(), changedProjects.end(),
                              [&](const Project& c) { return c.id == p.id; });
    Project copy = known == changedProjects.end() ? p : *known;
    bool changed = false;
    for (auto& te : copy.timeEntries)
      if (te.docId == id) te.docId.reset(), changed = true;
    if (!changed) continue;
    if (known == changedProjects.end())
      changedProjects.push_back(std::move(copy));
    else
      *known = std::move(copy);
  }
  bool queued = std::find(finalizeQueue.begin(), finalizeQueue.end(), id) != finalizeQueue.end();
  std::vector<std::string> queueAfter = finalizeQueue;
  std::erase(queueAfter, id);
  std::vector<EmployeeDigest> freedDigests;
  _write([&](Client t) {
    if (queued) textStore("local").record("finalizeQueue").put(t, Json{{"ids", queueAfter}});
    // Starting empty keeps the digests in the same order and number as freedEmployees, even if
    // this function were run again; the loop after the write pairs them by index.
    freedDigests.clear();
    for (const auto& e : freedEmployees) freedDigests.push_back(_putEmployee(t, e));
    for (const auto& p : changedProjects) {
      _put("projects", p.id, p.toJson(), t);
      _log("project", p.id, "Aufmaßblätter wieder freigegeben", "Rechnungsentwurf gelöscht", t);
    }
    _del("documents", id, t);
    _log("document", id, "Entwurf gelöscht", std::string(label(d.type)), t);
  });
  // The queue in memory changes only after the stored one, and a kept refusal goes with it.
  if (queued) {
    finalizeQueue = queueAfter;
    finalizeErrors.erase(id);
  }
  for (std::size_t k = 0; k < freedEmployees.size(); ++k) {
    Employee& e = freedEmployees[k];
    _keepDigest(e.id, std::move(freedDigests[k]));
    if (auto* c = employees.find(e.id)) *c = std::move(e);
  }
  for (auto& p : changedProjects)
    if (auto* c = projects.find(p.id)) *c = std::move(p);
  docs.remove(id);
  booksDrop(id);
  _notify();
}

void Store::addReminder(SalesDoc& d, const ReminderEntry& entry) {
  SalesDoc next = _storedOrCached(d);
  next.reminders.push_back(entry);
  // Level 1 and 2 have their own wording; any other level is logged as the last reminder.
  std::string action = entry.level == 1   ? "Zahlungserinnerung"
                       : entry.level == 2 ? "Mahnung"
                                          : "Letzte Mahnung";
  _saveChanged(d, next, action, "Gebühr " + eurText(entry.fee), Permission::documentsWrite);
}

// Refused before any change; the caller's edits of the cached instance go back.
void Store::_requirePaymentOpen(const SalesDoc& d, const Payment& payment,
                                std::string_view subject) {
  try {
    _require(Permission::documentsWrite);
    _requireOpen(payment.date, subject);
  } catch (...) {
    restore(docs, "documents", d.id);
    throw;
  }
}

void Store::addPayment(SalesDoc& d, const Payment& payment) {
  SalesDoc next = _storedOrCached(d);
  _requirePaymentOpen(d, payment, "Eine Zahlung");
  // Works on the copy, so the cached document keeps its payments and status until the write has
  // succeeded.
  books().addPayment(next, payment);
  _saveChanged(d, next, "Zahlung erfasst", eurText(payment.amount), Permission::documentsWrite);
}

// Removes a payment by its id and also releases the part of the bank transaction it came from, in
// the same write. Left in place, the allocation would keep that amount assigned to a payment that
// no longer exists.
void Store::removePayment(SalesDoc& d, const Payment& payment) {
  SalesDoc next = _storedOrCached(d);
  _requirePaymentOpen(d, payment, "Das Entfernen einer Zahlung");
  std::erase_if(next.payments, [&](const Payment& p) { return p.id == payment.id; });
  books().updatePaymentStatus(next);
  std::optional<BankTransaction> tx;
  // Payments with the method "Rundung" leave the bank transaction as it is, even if they name one.
  if (payment.method != "Rundung" && payment.bankTxId)
    if (auto* cached = bankTx.find(*payment.bankTxId)) {
      tx = *cached;
      // Matched by document and amount, and only the first hit goes: with two allocations of 50 €
      // to this document, removing one payment leaves the other allocation in place.
      auto it = std::find_if(
          tx->allocations.begin(), tx->allocations.end(),
          [&](const BankAllocation& a) { return a.docId == d.id && a.amount == payment.amount; });
      if (it != tx->allocations.end()) tx->allocations.erase(it);
    }
  _saveChanged(d, next, "Zahlung entfernt", eurText(payment.amount), Permission::documentsWrite,
               [&](Client t) {
                 if (tx) _put("bank", tx->id, tx->toJson(), t);
               });
  if (tx)
    if (auto* cached = bankTx.find(tx->id)) *cached = *tx;
}

// The document as it should be changed: the caller's instance, unless it is
// the cached one with unsaved edits of a finalised document, which must not
// ride along with an unrelated change.
SalesDoc Store::_storedOrCached(const SalesDoc& d) const {
  // Compares addresses on purpose: only the cached instance is replaced by its stored state. A
  // separate copy or a draft is taken with the edits it has.
  if (docs.find(d.id) == &d)
    if (auto stored = _read("documents", d.id); storedFinal(stored))
      return SalesDoc::fromJson(*stored);
  return d;
}

// Shared end of the smaller changes such as payments, reminders and sent mails. The caller brings
// the finished copy and names the right and the log text; the checks on finalised documents and
// locked payments apply here as in _saveDoc.
void Store::_saveChanged(SalesDoc& d, SalesDoc next, const std::string& action,
                         const std::string& detail, Permission right,
                         const std::function<void(Client)>& more) {
  const std::string id = d.id;
  try {
    _require(right);
    auto stored = _read("documents", id);
    if (storedFinal(stored) && !SalesDoc::changeAllowed(*stored, next.toJson()))
      throw StateError(
          "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.");
    checkPaymentsOpen(stored ? &*stored : nullptr, next.payments);
    _write([&](Client t) {
      _put("documents", id, next.toJson(), t);
      _log("document", id, action, detail, t);
      if (more) more(t);
    });
  } catch (...) {
    restore(docs, "documents", id);
    throw;
  }
  SalesDoc* cached = docs.find(id);
  if (cached) {
    booksUnshare(*cached);
    *cached = next;
  } else {
    cached = &docs.add(next);
  }
  // A separate instance held by the caller gets the saved state too, so that its next change does
  // not start from the old one.
  if (&d != cached) d = next;
  booksKeep(*cached);
  _notify();
}

void Store::saveSentMail(SalesDoc& d, std::string_view bytes, const std::string& subject,
                         const std::string& to, const std::string& via) {
  _require(Permission::documentsWrite);
  LocalDateTime now = LocalDateTime::now();
  Json record = Json::object();
  record["docId"] = d.id;
  record["sentAt"] = now.toIso();
  record["to"] = to;
  record["subject"] = subject;
  record["via"] = via;
  record["data"] = base64Encode(bytes);
  SalesDoc next = _storedOrCached(d);
  // Keeps the first time of sending; later mails only add their own record and log entry.
  if (!next.sentAt) next.sentAt = now;
  _saveChanged(d, next, "per E-Mail versendet an " + to + " (" + via + "): " + subject,
               docDetail(next), Permission::documentsWrite, [&](Client t) {
                 // The time in the key gives each mail its own record, so sending a document again
                 // does not replace the earlier one.
                 _put("files", "mail-" + d.id + "-" + std::to_string(now.toEpochMicros()), record,
                      t);
               });
}

// ---- finalisation queue ----

void Store::queueFinalize(const std::string& id, bool on) {
  // Taking the id out first means it is queued at most once and moves to the end when queued
  // again: adding a to [a, b] gives [b, a]. An earlier refusal is forgotten in either case.
  std::vector<std::string> next = finalizeQueue;
  std::erase(next, id);
  if (on) next.push_back(id);
  _write([&](Client t) {
    // The queue lives in the "local" store and is written directly, without going through _put.
    textStore("local").record("finalizeQueue").put(t, Json{{"ids", next}});
    if (on) _log("document", id, "Abschluss vorgemerkt", "Server nicht erreichbar", t);
  });
  finalizeQueue = std::move(next);
  finalizeErrors.erase(id);
  _notify();
}

// ---- numbers and audit ----

std::string Store::nextContactNumber(ContactRole role) const {
  // Suppliers count from 70000, other roles from 10000, each over 60000 numbers. The result is one
  // above the highest in use and gaps stay: 10000 and 10005 give 10006, no contact yet gives
  // 10000. Numbers that are not whole count as 0 and fall outside both ranges.
  const std::int64_t base = role == ContactRole::supplier ? 70000 : 10000;
  std::int64_t best = 0;
  for (const auto& c : contacts) {
    std::int64_t n = wholeNumber(c.number).value_or(0);
    if (n >= base && n < base + 60000) best = std::max(best, n);
  }
  return std::to_string(best ? best + 1 : base);
}

namespace {

// The index keeps only this hash and not the id. Two ids can share a hash, so auditFor compares
// the id in the record itself.
std::size_t auditHash(std::string_view entityId) { return std::hash<std::string_view>{}(entityId); }

// The candidate keys of the entries by the hash of their record id, sorted,
// read in parts side by side.
std::vector<std::pair<std::size_t, std::int64_t>> auditKeysOf(
    const std::vector<mervask::MervaskRecordSnapshot>& entries) {
  // One worker per full 20,000 entries, at least one and at most eight: 5,000 entries give 1,
  // 50,000 give 2, 1,000,000 give 8.
  const std::size_t parts = std::clamp<std::size_t>(entries.size() / 20000, 1, 8);
  std::vector<std::future<std::vector<std::pair<std::size_t, std::int64_t>>>> running;
  for (std::size_t p = 0; p < parts; ++p)
    running.push_back(std::async(std::launch::async, [&entries, p, parts] {
      std::vector<std::pair<std::size_t, std::int64_t>> out;
      // Each part ends where the next begins, so nothing is skipped or read twice: 50,001 entries
      // in two parts give 0 to 25,000 and 25,000 to 50,001, upper ends excluded.
      const std::size_t from = entries.size() * p / parts, to = entries.size() * (p + 1) / parts;
      out.reserve(to - from);
      for (std::size_t i = from; i < to; ++i) {
        const auto& snap = entries[i];
        // Only the id is unpacked: the entries stay packed in the engine.
        const std::optional<Json> entityId = snap.getValue("entityId");
        // An entry whose id is no text can never be asked for.
        if (!snap.key().isInt() || !(!entityId || entityId->is_string())) continue;
        out.emplace_back(auditHash(entityId ? std::string_view(entityId->get_ref<const std::string&>())
                                            : std::string_view()),
                         snap.key().asInt());
      }
      return out;
    }));
  std::vector<std::pair<std::size_t, std::int64_t>> keys;
  for (auto& part : running) {
    // Waits for the worker and passes on an exception thrown there. The workers refer to `entries`
    // directly, so they have to finish before this function returns; the futures of std::async
    // also wait when destroyed.
    auto got = part.get();
    keys.insert(keys.end(), got.begin(), got.end());
  }
  // Sorted by hash and then by key: auditFor needs the first for its binary search, and the second
  // keeps the entries of one record in key order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

// Starts the index in the background and returns without waiting for the keys to be read. Until
// the result is taken over, noteAuditKey collects new keys in auditSince_.
void Store::_buildAuditIndexLater() {
  auditIndex_.reset();
  auditSince_.clear();
  // The snapshots share the engine's records, which are never changed in
  // place, so the worker reads values only.
  auto entries = std::make_shared<const std::vector<mervask::MervaskRecordSnapshot>>(
      auditStore().find(Client(*db_)));
  // The worker shares ownership of the list and touches no member of the store, so both can go on
  // independently.
  auditBuild_ = std::async(std::launch::async, [entries] {
    return AuditIndex{.loaded = auditKeysOf(*entries), .later = {}};
  });
}

void Store::_takeAuditIndex(bool wait) const {
  if (!auditBuild_.valid()) return;
  // Without `wait` this only looks whether the worker is done, which keeps writing a log entry
  // from being held up by the build.
  if (!wait && auditBuild_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  auditIndex_ = auditBuild_.get();
  // get() has left auditBuild_ without a state, so the replayed keys now go into the index and not
  // back into auditSince_.
  const auto since = std::move(auditSince_);
  auditSince_.clear();
  for (const auto& [entityId, key] : since) noteAuditKey(entityId, key);
}

void Store::noteAuditKey(const std::string& entityId, std::int64_t key) const {
  _takeAuditIndex(false);
  if (auditBuild_.valid()) {
    auditSince_.emplace_back(entityId, key);
    return;
  }
  // Neither an index nor a build under way: auditFor will read the whole store when first asked
  // and find this key there.
  if (!auditIndex_) return;
  // Keys grow with every entry; the check only guards against a second note.
  auto& keys = auditIndex_->later[auditHash(entityId)];
  if (keys.empty() || keys.back() < key) keys.push_back(key);
}

// Returns the log entries of one record. It waits for a build in progress, or builds the index
// itself if none was started.
std::vector<AuditEntry> Store::auditFor(const std::string& id) const {
  _takeAuditIndex(true);
  if (!auditIndex_)
    auditIndex_ = AuditIndex{.loaded = auditKeysOf(auditStore().find(Client(*db_))), .later = {}};
  const std::size_t hash = auditHash(id);
  std::vector<std::int64_t> keys;
  const auto& loaded = auditIndex_->loaded;
  // The comparison looks at the hash alone, so the 0 in the search pair has no influence and the
  // search lands on the first entry with this hash.
  auto first = std::lower_bound(loaded.begin(), loaded.end(), std::pair{hash, std::int64_t{0}},
                                [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = first; it != loaded.end() && it->first == hash; ++it) keys.push_back(it->second);
  // The keys noted after the build are higher than the loaded ones, so appending them keeps the
  // entries in the order they were written.
  if (auto later = auditIndex_->later.find(hash); later != auditIndex_->later.end())
    keys.insert(keys.end(), later->second.begin(), later->second.end());
  std::vector<AuditEntry> out;
  out.reserve(keys.size());
  for (std::int64_t key : keys) {
    auto snap = auditStore().record(mervask::Key(key)).getSnapshot(Client(*db_));
    // Drops entries of other ids that happen to share the hash, and keys whose record no longer
    // exists.
    if (snap && readText(snap->value(), "entityId") == id)
      out.push_back(AuditEntry::fromJson(snap->value()));
  }
  return out;
}

// Returns snapshots in the reverse of the store's order, without turning them into AuditEntry
// objects; auditAll gives the same order with each entry converted.
std::vector<mervask::MervaskRecordSnapshot> Store::auditSnapshots() const {
  auto all = auditStore().find(Client(*db_));
  std::reverse(all.begin(), all.end());
  return all;
}

std::vector<AuditEntry> Store::auditAll() const {
  std::vector<AuditEntry> out;
  auto all = auditStore().find(Client(*db_));
  out.reserve(all.size());
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    out.push_back(AuditEntry::fromJson(*it->valuePtr()));
  return out;
}

}  // namespace korvane
