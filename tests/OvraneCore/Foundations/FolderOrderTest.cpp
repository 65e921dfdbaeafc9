// The core module's folders stand in one order, and a folder includes only the folders before
// it (or itself), so no include cycle can form between them:
//   resources -> preferences -> formats -> geometry -> model files -> printing -> store
//   -> file access -> backup -> cloud -> preview -> style -> views
// The last two make the views library; everything before them is the data code.
#include "FolderOrder.h"

#include <gtest/gtest.h>

TEST(FolderOrder, CoreFoldersIncludeOnlyTheFoldersBeforeThem)
{
    const QStringList order{
        QStringLiteral("Resources"), QStringLiteral("Preferences"), QStringLiteral("Formats"),
        QStringLiteral("Geometry"),  QStringLiteral("ModelFiles"),  QStringLiteral("Printing"),
        QStringLiteral("Store"),     QStringLiteral("FileAccess"),  QStringLiteral("Backup"),
        QStringLiteral("Cloud"),     QStringLiteral("Preview"),     QStringLiteral("Style"),
        QStringLiteral("Views"),
    };
    FolderOrder::expectHolds(FolderOrder::moduleFolder(OVRANE_TEST_SOURCE_DIR, "OvraneCore"), order, 50);
}
