// The application's folders stand in tiers, from the pieces every window shares up to the
// wiring of the windows: a folder includes only its own files and the folders of lower tiers,
// and the folders of one tier are siblings that include none of each other. Read tier after
// tier, the tiers give the folders' line:
//   resources -> shared -> widgets -> insights -> 3MF -> import/export -> search -> services
//   -> catalogue state -> preview -> printing -> messages -> object panel -> viewer -> catalogue window
//   -> commands -> sheets -> controls -> intake -> onboarding -> file actions -> settings -> intents -> app
// The entry point (main.cpp) stands above them all.
#include "FolderOrder.h"

#include <gtest/gtest.h>

TEST(FolderOrder, ApplicationFoldersIncludeOnlyTheTiersBelowThem)
{
    const FolderOrder::Tiers tiers{
        {QStringLiteral("Resources")},
        {QStringLiteral("Shared"), QStringLiteral("Widgets")},
        {QStringLiteral("Insights"), QStringLiteral("ThreeMF"), QStringLiteral("ImportExport"), QStringLiteral("Search")},
        {QStringLiteral("Services")},
        {QStringLiteral("Catalog")},
        {QStringLiteral("Preview"), QStringLiteral("Printing"), QStringLiteral("Messages")},
        {QStringLiteral("ObjectPanel")},
        {QStringLiteral("Viewer"), QStringLiteral("CatalogWindow"), QStringLiteral("Commands"), QStringLiteral("Sheets")},
        {QStringLiteral("Controls"), QStringLiteral("Intake")},
        {QStringLiteral("Onboarding"), QStringLiteral("FileActions")},
        {QStringLiteral("Settings"), QStringLiteral("Intents")},
        {QStringLiteral("App")},
    };
    FolderOrder::expectHolds(FolderOrder::moduleFolder(OVRANE_TEST_SOURCE_DIR, "Ovrane"), tiers, 100);
}
