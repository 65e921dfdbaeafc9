// The own layers stand in one order, and a layer includes only the layers before it (or
// itself): the base every module shares first (results and errors, logging, memory, paths,
// hashing, texts and translation), then concurrency, text and locale data, files and
// preferences, then the layers built on them, the store and the search index last.
#include "FolderOrder.h"

#include <gtest/gtest.h>

TEST(FolderOrder, PlatformLayersIncludeOnlyTheLayersBeforeThem)
{
    const QStringList order{
        QStringLiteral("Core"),        QStringLiteral("Logging"),  QStringLiteral("Memory"),
        QStringLiteral("Paths"),       QStringLiteral("Crypto"),   QStringLiteral("Resources"),
        QStringLiteral("Session"),     QStringLiteral("Concurrency"), QStringLiteral("SceneGraph"),
        QStringLiteral("Text"),        QStringLiteral("Locale"),   QStringLiteral("Files"),    QStringLiteral("Defaults"),
        QStringLiteral("Intents"),
        QStringLiteral("Bookmarks"),   QStringLiteral("PropertyList"), QStringLiteral("Xml"),
        QStringLiteral("Zip"),         QStringLiteral("Cloud"),    QStringLiteral("Desktop"),
        QStringLiteral("Language"),    QStringLiteral("Vision"),   QStringLiteral("Render"),
        QStringLiteral("ModelIO"),     QStringLiteral("Persistence"), QStringLiteral("Search"),
    };
    FolderOrder::expectHolds(FolderOrder::moduleFolder(OVRANE_TEST_SOURCE_DIR, "Platform"), order, 50);
}
