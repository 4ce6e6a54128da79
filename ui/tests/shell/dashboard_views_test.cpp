// The dashboard offscreen over a small firm, an empty one and a role without
// the finances' right, at the three widths of its arrangements: each loads
// without a QML warning and is grabbed to PNG. The small firm's figures go
// to a JSON file beside the database they were computed from.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ui/shell/charts.h"
#include "ui/shell/dashboard.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"
#include "ui/tests/shell/dashboard_firm.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

class DashboardViews : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings_.emplace();
    views_.emplace();
  }
  void TearDown() override {
    views_.reset();
    warnings_.reset();
    EXPECT_TRUE(testing::QmlWarnings::list().isEmpty())
        << testing::QmlWarnings::list().join("\n").toStdString();
  }

  // The page at `width`, its figures at the fixed clock.
  QQuickItem* show(StoreContext* context, int width, int height = 1500) {
    QObject* page = views_->load(
        "DashboardPage { id: piece; anchors.fill: parent; storeContext: win.ctx; theme: theme }",
        context, width, height);
    auto* item = qobject_cast<QQuickItem*>(page);
    if (!item) return nullptr;
    auto* model = page->property("dashboard").value<DashboardModel*>();
    EXPECT_TRUE(model && model->ready()) << "keine Zahlen nach dem ersten Bild";
    if (!model) return nullptr;
    model->setClock(kNow);
    model->refresh();
    if (QQuickItem* charts = testing::findItem(item, "dashboardCharts")) {
      auto* figures = charts->property("figures").value<DashboardChartsModel*>();
      figures->setClock(kNow);
      figures->refresh();
    }
    testing::settle();
    return item;
  }
  void grab(const std::string& picture) {
    const auto dir = testing::testOutDir("screens") / "dashboard";
    std::filesystem::create_directories(dir);
    views_->grab(dir / picture);
  }

  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

TEST_F(DashboardViews, SmallFirmAtThreeWidths) {
  SmallFirm firm("dashboard-views");
  ManualTask call;
  call.title = "Rückruf Bauherr Meier";
  firm.repo.put("tasks", call.id, call.toJson());
  auto context = firm.repo.context();
  for (int width : {1280, 900, 600}) {
    QQuickItem* page = show(context.get(), width);
    ASSERT_NE(page, nullptr);
    for (const char* tile :
         {"receivablesTile", "revenueTile", "paymentsTile", "overdueTile", "offersTile",
          "actionsTile", "todosTile", "projectTile", "smallTileA", "smallTileB"}) {
      QQuickItem* t = testing::findItem(page, tile);
      ASSERT_NE(t, nullptr) << tile;
      EXPECT_GT(t->width(), 0) << tile << " bei " << width;
    }
    EXPECT_TRUE(testing::findItem(page, "setupBanner")->isVisible());
    EXPECT_TRUE(testing::findItem(page, "dashboardCharts")->isVisible());
    EXPECT_FALSE(testing::findItem(page, "welcome")->isVisible());
    EXPECT_EQ(testing::findItem(page, "searchField")->isVisible(), width >= 900);
    EXPECT_TRUE(testing::findItem(page, "unassignedLine")->isVisible());
    grab("dashboard-" + std::to_string(width) + ".png");
  }
}

// Thirty to-dos: four in the tile, the card below counts the other 26.
TEST_F(DashboardViews, FurtherToDosBelowTheGrid) {
  testing::TestRepository repo("dashboard-views-todos");
  for (int i = 0; i < 30; ++i) {
    ManualTask t;
    t.title = "Aufgabe " + std::to_string(i);
    repo.put("tasks", t.id, t.toJson());
  }
  auto context = repo.context();
  QQuickItem* page = show(context.get(), 1280, 900);
  ASSERT_NE(page, nullptr);
  QQuickItem* more = testing::findItem(page, "moreTodos");
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->isVisible());
  EXPECT_EQ(more->property("title").toString(), "Weitere Aufgaben (26)");
}

// Without data: zero figures, no charts, the welcome in their place.
TEST_F(DashboardViews, EmptyFirm) {
  testing::TestRepository repo("dashboard-views-empty");
  auto context = repo.context();
  QQuickItem* page = show(context.get(), 1280, 1000);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(testing::findItem(page, "welcome")->isVisible());
  EXPECT_FALSE(testing::findItem(page, "dashboardCharts")->isVisible());
  grab("dashboard-leer.png");
}

// A role without the finances' right: contacts and drafts instead of bank and
// expenses, no reconciling action, no unassigned receipts.
TEST_F(DashboardViews, RoleWithoutFinanceRead) {
  SmallFirm firm("dashboard-views-staff");
  firm.repo.signInAs(Role::staff);
  auto context = firm.repo.context();
  QQuickItem* page = show(context.get(), 1280);
  ASSERT_NE(page, nullptr);
  auto* model = page->property("dashboard").value<DashboardModel*>();
  EXPECT_FALSE(model->financeRead());
  EXPECT_EQ(model->tiles()["smallA"].toMap()["label"].toString(), "Kontakte");
  EXPECT_EQ(model->tiles()["smallB"].toMap()["label"].toString(), "Entwürfe");
  EXPECT_EQ(testing::findItem(page, "action-bank"), nullptr);
  EXPECT_NE(testing::findItem(page, "action-task"), nullptr);
  EXPECT_FALSE(testing::findItem(page, "unassignedLine")->isVisible());
  grab("dashboard-ohne-finanzen.png");
}

// The small firm's figures as a file, with the database they come from.
TEST(DashboardFiguresFile, WrittenBesideTheFirmDatabase) {
  SmallFirm firm("dashboard-figures-file");
  const auto dir = testing::testOutDir("dashboard");
  std::filesystem::create_directories(dir);
  {
    auto store = firm.repo.open();
    const DashboardFigures f = dashboardFigures(*store, kNow, true);
    auto money = [](const Decimal& v) { return v.roundHalfUp(2).toFixed(2); };
    const Json out{{"now", kNow.toIso()},
                   {"contacts", f.contacts},
                   {"drafts", f.drafts},
                   {"openOffers", {{"count", f.openOfferCount}, {"net", money(f.openOfferNet)}}},
                   {"overdue", {{"count", f.overdueCount}, {"open", money(f.overdueSum)}}},
                   {"openReceivables", money(f.openReceivables)},
                   {"yearRevenue", money(f.yearRevenue)},
                   {"paymentsThisMonth", money(f.paymentsThisMonth)},
                   {"unmatchedBankTransactions", f.unmatchedCount}};
    std::ofstream(dir / "figures.json") << out.dump(2) << "\n";
    EXPECT_EQ(out["openReceivables"], "852.00");
    store->close();
  }
  std::filesystem::copy_file(firm.repo.path(), dir / "korvane.db",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(std::filesystem::exists(dir / "figures.json"));
}

}  // namespace
}  // namespace korvane::ui
