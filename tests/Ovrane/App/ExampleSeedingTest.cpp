// The examples' library is made by the catalogue state that seeds them: saved, undoable, and
// announced so that other windows show it.
#include "../Catalog/CatalogFixture.h"

#include "App/ExampleSeeding.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Shared/NotificationHub.h"
#include "Store/Library.h"

#include <QSignalSpy>

TEST(ExampleSeeding, TheStateMakesTheLibraryAndAnnouncesIt)
{
    CatalogFixture f;
    UserDefaults defaults(QStringLiteral("ExampleSeedingTest"));
    // Cleared here because a run that stopped early may have left values, and again at the end so
    // that this one leaves none.
    defaults.clear();
    // A spy records only what is emitted after its creation, so it must exist before startUp().
    QSignalSpy announced(&NotificationHub::shared(), &NotificationHub::catalogDidChange);
    const auto seed = ExampleSeeding::forStates({&f.context(), &f.deviceFiles, &defaults}, f.dir.filePath(QStringLiteral("Examples")));
    f.state->startUp(seed);

    ASSERT_EQ(f.state->snapshot().libraries().size(), 1);
    Library* examples = f.state->snapshot().libraries().first();
    EXPECT_EQ(examples->name(), QStringLiteral("Exemples"));
    EXPECT_EQ(examples->objects().size(), 3);
    EXPECT_EQ(examples->libraryIdentifier(), QLatin1String(ExampleLibrarySeeder::libraryIdentifier));
    // At least one announcement, not an exact number: further ones do no harm to this test.
    EXPECT_GE(announced.count(), 1);
    // No change left pending shows that the new library was saved.
    EXPECT_FALSE(f.context().hasChanges());
    defaults.clear();
}
