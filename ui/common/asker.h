#pragma once

// Questions a view model asks through its page as dialogs. The page shows
// the dialog of the question's kind and answers by the question's id; the
// answer resumes the step that waits for it. Steps still waiting when the
// model goes are dropped with it, so none runs for a page that is gone.

#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <utility>

namespace korvane::ui {

struct Question {
  int id = 0;  // 0: none
  QString kind;
  QVariantMap content;
};

class Asker {
 public:
  using Resume = std::function<void(bool confirmed, const QVariantMap& values)>;

  Question ask(const QString& kind, QVariantMap content, Resume resume) {
    const int id = next_++;
    pending_[id] = std::move(resume);
    current_ = {id, kind, std::move(content)};
    return current_;
  }
  // The waiting step of question `id`, taken out; empty when none waits.
  Resume take(int id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return {};
    Resume r = std::move(it->second);
    pending_.erase(it);
    if (current_.id == id) current_ = {};
    return r;
  }
  // The question asked last, while it waits.
  const Question& current() const { return current_; }
  void clear() {
    pending_.clear();
    current_ = {};
  }

 private:
  int next_ = 1;
  std::map<int, Resume> pending_;
  Question current_;
};

}  // namespace korvane::ui
