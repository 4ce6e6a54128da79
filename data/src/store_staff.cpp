// Employees and their working times. The employee record holds the master
// data, absences and payslips; the times are kept in one record per month,
// so that saving one entry writes one month and not ten years of times.

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane {

namespace mv = mervask;

namespace {

bool employeeNameLess(const Employee& a, const Employee& b) { return germanLess(a.name, b.name); }

// The times of each month in their order; months as year * 100 + month.
using MonthTimes = std::map<int, std::vector<const WorkTime*>>;

MonthTimes byMonth(const std::vector<WorkTime>& times) {
  MonthTimes out;
  for (const WorkTime& w : times) out[w.date.year * 100 + w.date.month].push_back(&w);
  return out;
}

// Over every field, each text after its length, so that different times
// give different bytes to hash.
std::uint64_t timesDigest(const std::vector<const WorkTime*>& times) {
  std::string buf;
  buf.reserve(times.size() * 96);
  auto number = [&](std::int64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    buf.append(digits, end);
    buf.push_back(';');
  };
  auto text = [&](std::string_view v) {
    number(static_cast<std::int64_t>(v.size()));
    buf.append(v);
  };
  auto optional = [&](const auto& v, auto put) {
    if (v) {
      buf.push_back('+');
      put(*v);
    } else {
      buf.push_back('-');
    }
  };
  for (const WorkTime* w : times) {
    text(w->id);
    number(w->date.year * 10000 + w->date.month * 100 + w->date.day);
    optional(w->start, number);
    optional(w->end, number);
    number(w->breakMinutes);
    optional(w->hours, [&](const Decimal& d) { text(d.toString()); });
    optional(w->projectId, text);
    text(w->activity);
    text(w->note);
    optional(w->docId, text);
  }
  return std::hash<std::string>{}(buf);
}

std::uint64_t masterDigest(const Json& master) { return std::hash<std::string>{}(master.dump()); }

std::string monthText(int month) { return TimeMonth::monthOf(Date{month / 100, month % 100, 1}); }

Json monthJson(const std::string& employeeId, int month,
               const std::vector<const WorkTime*>& times) {
  Json list = Json::array();
  for (const WorkTime* w : times) list.push_back(w->toJson());
  Json j = Json::object();
  j["employeeId"] = employeeId;
  j["month"] = monthText(month);
  j["times"] = std::move(list);
  return j;
}

std::vector<mv::MervaskRecordSnapshot> monthRecords(mv::DatabaseClient client,
                                                    const std::string& employeeId) {
  return textStore(kEmployeeTimes)
      .find(client,
            mv::Finder{.filter = mv::Filter::equals("employeeId", employeeId), .sortOrders = {}});
}

}  // namespace

std::uint64_t monthDigest(const std::vector<WorkTime>& times) {
  std::vector<const WorkTime*> all;
  all.reserve(times.size());
  for (const WorkTime& w : times) all.push_back(&w);
  return timesDigest(all);
}

EmployeeDigest digestOf(const Employee& employee, const Json& storedMaster) {
  EmployeeDigest d{.master = masterDigest(storedMaster)};
  for (const auto& [month, times] : byMonth(employee.times)) d.months[month] = timesDigest(times);
  return d;
}

EmployeeDigest Store::_putEmployee(Client t, const Employee& next, const EmployeeDigest* was) {
  const Json master = next.masterJson();
  EmployeeDigest now{.master = masterDigest(master)};
  if (!was || was->master != now.master) _put("employees", next.id, master, t);
  for (const auto& [month, times] : byMonth(next.times)) {
    const std::uint64_t digest = timesDigest(times);
    now.months[month] = digest;
    if (was) {
      auto stored = was->months.find(month);
      if (stored != was->months.end() && stored->second == digest) continue;
    }
    _put(kEmployeeTimes, TimeMonth::key(next.id, monthText(month)),
         monthJson(next.id, month, times), t);
  }
  if (was)
    for (const auto& [month, digest] : was->months)
      if (!now.months.contains(month))
        _del(kEmployeeTimes, TimeMonth::key(next.id, monthText(month)), t);
  return now;
}

const EmployeeDigest* Store::_heldDigest(const std::string& id) const {
  auto held = employeeDigests_.find(id);
  return held == employeeDigests_.end() ? nullptr : &held->second;
}

void Store::_keepDigest(const std::string& id, EmployeeDigest digest) {
  employeeDigests_[id] = std::move(digest);
}

std::optional<Employee> Store::_storedEmployee(const std::string& id) const {
  auto master = _read("employees", id);
  if (!master) return std::nullopt;
  Employee e = Employee::fromJson(*master);
  for (const auto& snap : monthRecords(Client(*db_), id)) {
    try {
      TimeMonth m = TimeMonth::fromJson(snap.value());
      std::move(m.times.begin(), m.times.end(), std::back_inserter(e.times));
    } catch (const std::exception&) {
      // Left out as at the start; the record stays as it is.
    }
  }
  return e;
}

void Store::_loadEmployeeTimes() {
  employeeDigests_.clear();
  // In key order: each employee's months one after the other, oldest first.
  for (const auto& snap : textStore(kEmployeeTimes).find(Client(*db_))) {
    try {
      TimeMonth m = TimeMonth::fromJson(snap.value());
      if (Employee* e = employees.find(m.employeeId))
        std::move(m.times.begin(), m.times.end(), std::back_inserter(e->times));
    } catch (const std::exception& e) {
      unreadableRecord(kEmployeeTimes, snap.key().text(), e.what());
    }
  }
  // A record still carrying its times (its split failed) gets none: the next
  // save writes all of it.
  for (const auto& snap : textStore("employees").find(Client(*db_)))
    if (const Employee* e = employees.find(snap.key().text()); e && !snap.value().contains("times"))
      _keepDigest(e->id, digestOf(*e, snap.value()));
}

std::vector<std::string> Store::_splitEmployeeTimes() {
  if (db_->isReadOnly()) return {};
  std::vector<Employee> split;
  for (const auto& snap : textStore("employees").find(Client(*db_))) {
    const Json& value = snap.value();
    if (!value.is_object() || !value.contains("times")) continue;
    // A record stored under another id than its own is left as it is.
    if (readText(value, "id", snap.key().text()) != snap.key().text()) continue;
    try {
      Json withId = value;
      withId["id"] = snap.key().text();
      split.push_back(Employee::fromJson(withId));
    } catch (const std::exception&) {
      // Unreadable: it stays as it is and the load names it.
    }
  }
  if (split.empty()) return {};
  std::vector<EmployeeDigest> digests;
  try {
    _write([&](Client t) {
      for (const Employee& e : split) {
        // Its months replace those held apart already; the others stay: a
        // record of an older program adds and changes times, it removes none.
        digests.push_back(_putEmployee(t, e, nullptr));
      }
    });
  } catch (const std::exception& e) {
    // The firm opens on the older records; without their digests the next
    // save of each writes it whole in the new form.
    if (errorSink_)
      errorSink_("Die Arbeitszeiten von " + counted(split.size(), "Mitarbeiter", "Mitarbeitern") +
                 " konnten nicht in Monatsdatensätze getrennt werden: " + e.what());
    return {};
  }
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < split.size(); ++i) {
    _keepDigest(split[i].id, std::move(digests[i]));
    ids.push_back(split[i].id);
  }
  return ids;
}

void Store::_queueEmployees(const std::vector<std::string>& ids) {
  if (!session || ids.empty()) return;
  _write([&](Client t) {
    for (const std::string& id : ids) {
      std::vector<std::pair<std::string, mv::MervaskRecordSnapshot>> records;
      if (auto master = textStore("employees").record(id).getSnapshot(t))
        records.emplace_back("employees", *master);
      for (const auto& snap : monthRecords(t, id)) records.emplace_back(kEmployeeTimes, snap);
      for (const auto& [store, snap] : records) {
        Json entry = Json::object();
        entry["entity"] = store;
        entry["id"] = snap.key().text();
        entry["data"] = snap.value();
        textStore("outbox").record(store + "/" + snap.key().text()).put(t, entry);
      }
    }
  });
}

Employee& Store::saveEmployee(Employee& e, const std::string& action) {
  const std::string id = e.id;
  const bool isNew = employees.find(id) == nullptr;
  Employee next = e;
  EmployeeDigest digest;
  try {
    _require(Permission::personnelWrite);
    if (trimmedView(next.name).empty()) throw StateError("Name fehlt.");
    _write([&](Client t) {
      digest = _putEmployee(t, next);
      _log("employee", id, isNew ? "angelegt" : action, next.name, t);
    });
  } catch (...) {
    restore(employees, "employees", id);
    throw;
  }
  _keepDigest(id, std::move(digest));
  Employee& kept = keep(employees, e, std::move(next));
  employees.sort(employeeNameLess);
  _notify();
  return kept;
}

void Store::saveEmployees(std::vector<Employee>& list, const std::string& action) {
  if (list.empty()) return;
  std::vector<Employee> next = list;
  // Written in this transaction: the base of a later copy of the same employee.
  std::map<std::string, EmployeeDigest> digests;
  try {
    _require(Permission::personnelWrite);
    for (const Employee& e : next)
      if (trimmedView(e.name).empty()) throw StateError("Name fehlt.");
    _write([&](Client t) {
      for (const Employee& e : next) {
        auto earlier = digests.find(e.id);
        const bool isNew = employees.find(e.id) == nullptr && earlier == digests.end();
        digests[e.id] =
            _putEmployee(t, e, earlier != digests.end() ? &earlier->second : _heldDigest(e.id));
        _log("employee", e.id, isNew ? "angelegt" : action, e.name, t);
      }
    });
  } catch (...) {
    for (const Employee& e : list) restore(employees, "employees", e.id);
    throw;
  }
  for (auto& [id, digest] : digests) _keepDigest(id, std::move(digest));
  for (std::size_t i = 0; i < list.size(); ++i) keep(employees, list[i], std::move(next[i]));
  employees.sort(employeeNameLess);
  _notify();
}

void Store::deleteEmployee(const Employee& e) {
  _require(Permission::personnelWrite);
  if (!e.payslips.empty())
    throw StateError(e.name +
                     " hat Lohnabrechnungen, die aufbewahrt werden müssen. Bitte stattdessen das "
                     "Austrittsdatum setzen.");
  const std::string id = e.id;
  const std::string name = e.name;
  _write([&](Client t) {
    for (const auto& snap : monthRecords(t, id)) _del(kEmployeeTimes, snap.key().text(), t);
    _del("employees", id, t);
    _log("employee", id, "gelöscht", name, t);
  });
  employees.remove(id);
  employeeDigests_.erase(id);
  _notify();
}

}  // namespace korvane
