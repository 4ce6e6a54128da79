// The articles page, its editor on a working copy and the article import.
#include <gtest/gtest.h>

#include "core/tests/support/test_paths.h"
#include "ui/contacts/articles.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Reads a file from testdata/contacts as raw bytes. The byte count is passed to QByteArray
// explicitly, so a zero byte in the file would not cut the data short. No encoding is converted
// here: importBytes gets exactly what the file holds.
QByteArray fixtureBytes(const std::string& name) {
  const std::string b =
      testing::fileBytes(std::filesystem::path(KORVANE_SOURCE_DIR) / "testdata/contacts" / name);
  return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

// The helpers save articles through the store and build models on the same context, so a test can
// set what a model shows against what the store holds.
class Articles : public testing::DocScreens {
 protected:
  // Returns what saveArticle hands back and not the local record, so callers can read the stored
  // id and pass it to editor().
  Article& article(const std::string& name, const std::string& description = "",
                   const std::string& unit = "C62") {
    Article a;
    a.name = name;
    a.description = description;
    a.unitCode = unit;
    return store().saveArticle(a);
  }
  // No QML engine creates the model here, so the helper does by hand what loading would do: the
  // context is set first, then componentComplete() is called.
  std::unique_ptr<ArticlesPageModel> page() {
    auto m = std::make_unique<ArticlesPageModel>();
    m->setStoreContext(context.get());
    m->componentComplete();
    return m;
  }
  // Goes through data() in row order, so one comparison checks the filter and the sorting
  // together.
  std::vector<std::string> titles(const ArticlesPageModel& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.rowCount(); ++i)
      out.push_back(m.data(m.index(i), ArticlesPageModel::TitleRole).toString().toStdString());
    return out;
  }
  // An empty id starts a new article, the id of a stored one opens that article.
  std::unique_ptr<ArticleEditorModel> editor(const std::string& id) {
    auto m = std::make_unique<ArticleEditorModel>();
    m->setStoreContext(context.get());
    m->start(QString::fromStdString(id));
    return m;
  }
};

using Titles = std::vector<std::string>;

TEST_F(Articles, SortedByNameSearchedOverNumberNameAndDescription) {
  article("Zement", "Sack 25 kg");
  article("anker", "Edelstahl");
  article("Fliese", "Feinsteinzeug", "H87");
  article("Sonder", "", "XYZ");
  auto m = page();
  // "anker" comes first only because the sort ignores case; by character code every capital letter
  // would come before it.
  EXPECT_EQ(titles(*m), (Titles{"anker", "Fliese", "Sonder", "Zement"}));
  EXPECT_EQ(store().articles[0].name, "Zement");  // the repository's list keeps its order
  struct Case {
    const char* search;
    Titles listed;
  };
  // Fliese was saved third and so has the number 1003. "1003 fliese" finds it and "fliese 1003"
  // does not: the search text is matched as one piece against the number followed by the name, not
  // word by word. The last case shows that an empty text lists everything again.
  for (const Case& c :
       {Case{"EDELSTAHL", {"anker"}}, Case{"sack 25", {"Zement"}}, Case{"1003 fliese", {"Fliese"}},
        Case{"fliese 1003", {}}, Case{"", {"anker", "Fliese", "Sonder", "Zement"}}}) {
    m->setSearchText(c.search);
    EXPECT_EQ(titles(*m), c.listed) << c.search;
  }
  // The unit's label, or the code the unit field does not offer.
  m->setSearchText("");
  // Row 1 is Fliese with unit H87, which has a label; row 2 is Sonder with XYZ, which has none.
  // The helper sets no tax key, so the 19 % is the default of a saved article.
  EXPECT_EQ(m->data(m->index(1), ArticlesPageModel::SubtitleRole).toString(),
            "1003 · Stück · 19 %");
  EXPECT_TRUE(
      m->data(m->index(2), ArticlesPageModel::SubtitleRole).toString().contains(" · XYZ · "));
}

TEST_F(Articles, EditorInputRulesAndTheWorkingCopy) {
  CompanySettings& firm = store().company();
  // Changed before the editor exists. The new article must then start with the firm's tax key
  // instead of the 19 % that an untouched record carries.
  firm.defaultTaxKey = TaxKey::reduced7;
  store().saveCompany();
  auto e = editor("");
  EXPECT_EQ(e->title(), "Neuer Artikel");
  EXPECT_TRUE(e->isNew());
  EXPECT_EQ(e->working().taxKey, TaxKey::reduced7);
  // A name of blanks counts as missing: save() gives false, an error notice appears and the store
  // stays empty.
  e->set("name", "  ");
  EXPECT_FALSE(e->save());
  EXPECT_EQ(notices->last(), "Bezeichnung fehlt");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(store().articles.empty());

  e->set("name", "Fuge");
  // Empty text means different things for the two prices. The sales price falls back to zero,
  // while the purchase price is optional and becomes nullopt, so "not given" and "costs nothing"
  // stay apart.
  e->setPrice("");
  e->setPurchasePrice("");
  EXPECT_EQ(e->working().price, Decimal());
  EXPECT_EQ(e->working().purchasePrice, std::nullopt);  // cleared: none
  e->setPurchasePrice("0");
  EXPECT_EQ(e->working().purchasePrice, Decimal());  // zero stays zero
  e->setPrice("-2.5");
  EXPECT_EQ(e->working().price, Decimal::parse("-2.5"));
  e->setService(true);
  e->setUnit("HUR");
  ASSERT_TRUE(e->save());
  ASSERT_EQ(store().articles.size(), 1u);
  // A copy on purpose: the list entry is compared with it at the end, and a reference into the
  // list would follow any change and prove nothing.
  const Article stored = store().articles[0];
  EXPECT_EQ(stored.number, "1001");  // numbered by the repository
  EXPECT_TRUE(stored.isService);
  auto m = page();
  EXPECT_TRUE(m->data(m->index(0), ArticlesPageModel::SubtitleRole).toString().startsWith("1001"));

  // Editing never reaches the list before the save; a refusal changes nothing.
  auto edit = editor(stored.id);
  EXPECT_EQ(edit->title(), "Artikel 1001");
  edit->set("name", "Fugenmörtel");
  EXPECT_EQ(store().articles[0].name, "Fuge");
  // The role is switched and the context reopened before the next editor is made, so that editor
  // starts on the reopened store.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  auto refused = editor(stored.id);
  refused->set("name", "Anders");
  EXPECT_FALSE(refused->save());
  EXPECT_TRUE(notices->lastIsError());
  // Compares the whole record, so neither the refused "Anders" nor the "Fugenmörtel" that the
  // first editor never saved may have arrived.
  EXPECT_EQ(store().articles[0], stored);
}

TEST_F(Articles, DeletingAsksByNameOrForThisArticle) {
  // The blanks around the name have to be trimmed before it is quoted in the question.
  Article& named = article("  Fliese ");
  Article& nameless = article("x");
  // Emptied on the record itself after it was saved as "x", which gives the question a record
  // without a name to quote.
  nameless.name = "";
  EXPECT_EQ(articleDeleteQuestion(named),
            "Soll „Fliese“ wirklich gelöscht werden? Bereits erstellte Belege behalten ihre "
            "Positionen.");
  EXPECT_EQ(articleDeleteQuestion(nameless),
            "Soll diesen Artikel wirklich gelöscht werden? Bereits erstellte Belege behalten "
            "ihre Positionen.");
  auto e = editor(named.id);
  int finished = 0;
  QObject::connect(e.get(), &ArticleEditorModel::finished, e.get(), [&] { ++finished; });
  // remove() only raises a question; the article goes when answer() gets that question's id with
  // true. After the "no" both articles are still there and remove() can ask again. finished fires
  // once in all, so a declined question does not end the editing.
  e->remove();
  ASSERT_EQ(e->question().kind, "confirm");
  e->answer(e->question().id, false);
  EXPECT_EQ(store().articles.size(), 2u);
  e->remove();
  e->answer(e->question().id, true);
  EXPECT_EQ(store().articles.size(), 1u);
  EXPECT_EQ(finished, 1);
}

TEST_F(Articles, ImportWholeOrNothing) {
  article("Feinsteinzeug 60x60");
  auto m = page();
  ASSERT_TRUE(m->importBytes(fixtureBytes("artikel.csv")));
  // The stored name, and the same name in other letters later in the file, are present.
  EXPECT_EQ(notices->last(),
            "2 Artikel importiert, 2 bereits vorhanden, 1 Zeile ohne Namen übersprungen");
  ASSERT_TRUE(m->importBytes(fixtureBytes("artikel-latin1.csv")));
  EXPECT_EQ(notices->last(), "2 Artikel importiert, 0 bereits vorhanden");
  // One article from before and two from each file: 1 + 2 + 2 = 5.
  EXPECT_EQ(titles(*m).size(), 5u);
  const std::size_t before = store().articles.size();
  EXPECT_FALSE(m->importBytes("Nummer;Preis\n1;2\n"));
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_FALSE(m->importBytes("Bezeichnung\n\"offen\n"));
  EXPECT_EQ(notices->last(), "CSV: Anführungszeichen ab Zeile 2 nicht geschlossen");
  EXPECT_EQ(store().articles.size(), before);
}

}  // namespace
}  // namespace korvane::ui
