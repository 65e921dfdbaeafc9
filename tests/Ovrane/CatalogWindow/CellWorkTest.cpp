// The work of on-screen cells: cancelled when the cell leaves, when its object leaves the
// catalogue and when the window's state goes, and never kept for any of them.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CellWork.h"

namespace {

struct CellWorkTest : testing::Test, WindowStateFixture {};

TEST_F(CellWorkTest, CellLeavingTheScreenOrStartingAgainCancelsItsWork)
{
    Object3D* first = add(QStringLiteral("Premier"));
    Object3D* second = add(QStringLiteral("Second"));
    saveAndReload();

    const CancellationToken firstWork = CellWork::start(*state, *first);
    const CancellationToken secondWork = CellWork::start(*state, *second);
    EXPECT_EQ(CellWork::runningCount(*state), 2);

    CellWork::cancel(*state, *first);
    EXPECT_TRUE(firstWork.isCancelled());
    EXPECT_FALSE(secondWork.isCancelled());
    EXPECT_EQ(CellWork::runningCount(*state), 1);

    // Coming on screen again replaces the running work instead of keeping two.
    const CancellationToken again = CellWork::start(*state, *second);
    EXPECT_TRUE(secondWork.isCancelled());
    EXPECT_FALSE(again.isCancelled());
    EXPECT_EQ(CellWork::runningCount(*state), 1);
}

TEST_F(CellWorkTest, ObjectsLeavingTheCatalogueAndClosedWindowsAreForgotten)
{
    Object3D* kept = add(QStringLiteral("Gardé"));
    Object3D* removed = add(QStringLiteral("Retiré"));
    saveAndReload();
    const CancellationToken removedWork = CellWork::start(*state, *removed);
    CellWork::start(*state, *kept);

    state->edits().removeFromCatalog({removed});
    ASSERT_FALSE(state->snapshot().objectsByID().contains(removed->persistentModelID()));
    const CancellationToken keptWork = CellWork::start(*state, *kept);
    EXPECT_TRUE(removedWork.isCancelled());
    EXPECT_FALSE(keptWork.isCancelled());
    EXPECT_EQ(CellWork::runningCount(*state), 1);

    // A second window on the same catalogue: closing it stops its cells only.
    auto other = std::make_unique<LibraryViewModel>(
        context(), *insights, LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults});
    other->snapshot().reloadAll();
    const CancellationToken otherWork = CellWork::start(*other, *kept);
    const LibraryViewModel* closed = other.get();
    other.reset();
    EXPECT_TRUE(otherWork.isCancelled());
    EXPECT_EQ(CellWork::runningCount(*closed), 0);
    EXPECT_FALSE(keptWork.isCancelled());
}

} // namespace
