// The preview program's folders stand in one order, and a folder includes only the folders
// before it (or itself): the mesh data and import errors, the ZIP reader, the STL and 3MF
// readers, the analysis, the scene, the inspector, and the preview that picks a reader and
// shows the window. The entry point (main.cpp) stands above them all.
#include "FolderOrder.h"

#include <gtest/gtest.h>

TEST(FolderOrder, PreviewFoldersIncludeOnlyTheFoldersBeforeThem)
{
    const QStringList order{
        QStringLiteral("Import"),   QStringLiteral("Zip"),   QStringLiteral("STL"),
        QStringLiteral("ThreeMF"),  QStringLiteral("Analysis"), QStringLiteral("Scene"),
        QStringLiteral("Inspector"), QStringLiteral("Preview"),
    };
    FolderOrder::expectHolds(FolderOrder::moduleFolder(OVRANE_TEST_SOURCE_DIR, "OvraneQuickLook"), order, 20);
}
