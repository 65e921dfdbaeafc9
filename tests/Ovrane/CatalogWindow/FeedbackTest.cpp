// The delayed progress indicator: invisible until its delay is over, without moving anything.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/DelayedProgressView.h"
#include "CatalogWindow/ErrorAlert.h"

#include <QMessageBox>
#include <QPushButton>

#include <QVBoxLayout>

TEST(DelayedProgress, AppearsOnlyOnceTheDelayIsOverAndKeepsItsPlace)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* progress = new DelayedProgressView(120, &window);
    auto* below = new QWidget(&window);
    below->setMinimumHeight(10);
    column->addWidget(progress);
    column->addWidget(below);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint before = below->pos();
    EXPECT_FALSE(progress->isIndicatorVisible());
    QTest::qWait(60);
    EXPECT_FALSE(progress->isIndicatorVisible());
    EXPECT_TRUE(waitUntil([&] { return progress->isIndicatorVisible(); }, 2000));
    EXPECT_EQ(below->pos(), before);
}

TEST(DelayedProgress, RemovedBeforeItsDelayItNeverShows)
{
    QWidget window;
    auto* progress = new DelayedProgressView(80, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    progress->hide();
    QTest::qWait(200);
    EXPECT_FALSE(progress->isIndicatorVisible());
}

namespace {

struct FailedSave {
    QString description() const { return QStringLiteral("Impossible d'enregistrer le catalogue."); }
    bool isCancellation() const { return false; }
};

} // namespace

TEST(ErrorAlert, ShowsTheDescriptionAndClosingClearsTheError)
{
    WindowStateFixture f;
    QWidget window;
    window.show();
    ErrorAlert::attach(&window, *f.state);
    f.state->status().setLastError(FailedSave{});
    auto* box = window.findChild<QMessageBox*>("error.alert");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Impossible d'enregistrer le catalogue.");
    EXPECT_TRUE(box->informativeText().isEmpty());
    ASSERT_EQ(box->buttons().size(), 1);
    QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    EXPECT_FALSE(f.state->status().lastError());
}

TEST(CatalogItems, AccessibleTextAndIdentifierOfACell)
{
    GridFixture f;
    f.show(2);
    const QModelIndex first = f.grid->model().index(0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Objet 01, STL");
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "catalog.cell.Objet 01.stl");
    f.state->selection().selectOnly(f.visible(0));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Objet 01, STL, sélectionné");
}
