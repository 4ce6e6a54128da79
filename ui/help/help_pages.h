#pragma once

// View models of the help screens: the chapter list for QML, the manual's
// overview with its search, the release notes and the library licences.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <string>
#include <vector>

#include "ui/help/help_content.h"

namespace korvane::ui {

// "Version 1.2" as the licence page shows it, empty without release notes.
QString licenceVersionLine(const std::vector<ReleaseNote>& notes);
// The intro of a chapter: the second non-blank line of its plain text.
std::string chapterIntro(const std::string& markdown);
// The release notes as the page shows them: the date as day.month.year, empty
// when it is not a date.
QVariantList releaseNoteRows(const std::vector<ReleaseNote>& notes);

// The settings page's help section comes from here.
void installHelpHooks();

// The manual's chapters and texts for QML.
class HelpBook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit HelpBook(QObject* parent = nullptr) : QObject(parent) {}

  // {id, title, icon, asset} per chapter, in the manual's order.
  Q_INVOKABLE QVariantList chapters() const;
  Q_INVOKABLE QVariantMap chapter(const QString& id) const;
  // The chapter titled like a destination, else the first.
  Q_INVOKABLE QString chapterForTab(const QString& label) const;
  Q_INVOKABLE QString previousId(const QString& id) const;
  Q_INVOKABLE QString nextId(const QString& id) const;
  Q_INVOKABLE QString text(const QString& asset) const;
  Q_INVOKABLE QVariantList releaseNotes() const;
  Q_INVOKABLE QString versionLine() const;
  // {name, text} of every library whose licence the program carries.
  Q_INVOKABLE QVariantList licences() const;
};

// The overview: chapter cards with their intros, or the hits of a search.
class HelpManualModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY hitsChanged)
  Q_PROPERTY(QVariantList hits READ hits NOTIFY hitsChanged)
  Q_PROPERTY(QVariantMap intros READ intros NOTIFY introsChanged)
  Q_PROPERTY(int searchesRun READ searchesRun NOTIFY hitsChanged)

 public:
  static constexpr int kDebounceMs = 220;

  explicit HelpManualModel(QObject* parent = nullptr);

  QString query() const { return query_; }
  // Each change waits 220 ms for the next keystroke before searching.
  void setQuery(const QString& query);
  bool searching() const { return searching_; }
  QVariantList hits() const { return hits_; }
  QVariantMap intros() const { return intros_; }
  int searchesRun() const { return searchesRun_; }

  Q_INVOKABLE void loadIntros();
  // Runs the pending search at once (the timer's work).
  Q_INVOKABLE void searchNow();
  // Marks a new search as the latest; its generation goes with its result.
  unsigned startSearch() { return ++generation_; }
  // A search result arriving for `generation`; results of searches older
  // than the latest started are dropped.
  void deliver(unsigned generation, const QString& query, std::vector<HelpHit> hits);

 signals:
  void queryChanged();
  void hitsChanged();
  void introsChanged();

 private:
  QString query_;
  bool searching_ = false;
  QVariantList hits_;
  QVariantMap intros_;
  QTimer debounce_;
  unsigned generation_ = 0;
  int searchesRun_ = 0;
};

}  // namespace korvane::ui
