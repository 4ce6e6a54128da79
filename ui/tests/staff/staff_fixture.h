#pragma once

// A firm in Bavaria with its repository in a view context whose clock
// stands at 10 June 2026, the notices its screens show, and employees as a
// user leaves them: for the view-model tests of the staff screens.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "ui/staff/staff_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/support_store.h"

// Readable failures of QVariant and QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) {
  *os << v.typeName() << " " << v.toString().toStdString();
}

namespace korvane::testing {

inline const LocalDateTime kStaffNow{Date{2026, 6, 10}, 10, 0};

// A time sheet of ui/tests/data/staff.
inline std::filesystem::path staffFile(const std::string& name) {
  return std::filesystem::path(KORVANE_SOURCE_DIR) / "ui/tests/data/staff" / name;
}
inline QUrl staffFileUrl(const std::string& name) {
  return QUrl::fromLocalFile(QString::fromStdString(staffFile(name).string()));
}

// Runs the event loop until the condition holds or ten seconds passed.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
  return testing::runLoopUntil(condition, ms);
}

inline WorkTime shift(Date day, std::int64_t start = 420, std::int64_t end = 960,
                      std::int64_t pause = 60) {
  WorkTime w;
  w.date = day;
  w.start = start;
  w.end = end;
  w.breakMinutes = pause;
  return w;
}

inline Absence away(AbsenceKind kind, Date from, Date to, bool approved = true) {
  Absence a;
  a.kind = kind;
  a.from = from;
  a.to = to;
  a.approved = approved;
  return a;
}

// The desktop's mail program: a recording xdg-email first on PATH while it
// lives; `args` gives what it was called with, one argument a line.
class RecordingMailProgram {
 public:
  explicit RecordingMailProgram(const std::string& name)
      : bin_(testOutDir("ui-staff-mail") / name), log_(bin_ / "args") {
    std::filesystem::create_directories(bin_);
    std::filesystem::remove(log_);
    std::ofstream(bin_ / "xdg-email")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log_.string() << "'\n";
    std::filesystem::permissions(bin_ / "xdg-email", std::filesystem::perms::owner_all);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    qputenv("PATH", (bin_.string() + ":" + path_).c_str());
  }
  ~RecordingMailProgram() { qputenv("PATH", path_.c_str()); }
  RecordingMailProgram(const RecordingMailProgram&) = delete;
  RecordingMailProgram& operator=(const RecordingMailProgram&) = delete;
  std::string args() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  std::filesystem::path bin_, log_;
  std::string path_;
};

class StaffScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    repo = std::make_unique<TestRepository>("staff-" + std::string(info->test_suite_name()) + "-" +
                                            info->name());
    CompanySettings firm = completeFirm();
    firm.state = "Bayern";
    repo->put("settings", "company", firm.toJson());
    open();
  }
  // A new start of the program on what reached the file, with the fixed clock.
  void open() {
    notices.reset();
    context = repo->context();
    context->setNow(kStaffNow);
    notices = std::make_unique<Notices>(*context);
  }
  // The next start runs as a signed-in user of that role.
  void signInAs(Role role) {
    repo->signInAs(role);
    context.reset();
    open();
  }
  Store& store() { return *context->store(); }

  // Jana Köhler: full time from 2026, 40 hours Monday to Friday.
  Employee& jana() {
    Employee e;
    e.name = "Jana Köhler";
    e.personnelNumber = "7";
    e.entryDate = Date{2026, 1, 1};
    e.hourlyWage = "18.50"_d;
    return store().saveEmployee(e);
  }
  Employee& employee(const std::string& name) {
    Employee e;
    e.name = name;
    e.entryDate = Date{2025, 1, 1};
    return store().saveEmployee(e);
  }
  // The stored record of the employee, as a new start would read it.
  std::optional<Employee> stored(const std::string& id) { return store()._storedEmployee(id); }
  Project& project(const std::string& name, const std::string& number) {
    Project p;
    p.name = name;
    p.number = number;
    return store().saveProject(p, "angelegt");
  }

  std::unique_ptr<TestRepository> repo;
  std::unique_ptr<ui::StoreContext> context;
  std::unique_ptr<Notices> notices;
};

}  // namespace korvane::testing
