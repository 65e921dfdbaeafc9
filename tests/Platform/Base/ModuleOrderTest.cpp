// The modules stand in an order, as each module's folders do: the own layers and the shared base
// at the bottom, the core on them, the application on both and the manual; the command line on
// the core; the import worker on the own layers; the quick preview and the manual alone. No
// module includes a file of one above or beside it, however the include is written.
#include "ModuleOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QList<ModuleOrder::Module> modules{
    {QStringLiteral("Platform"), {}},
    {QStringLiteral("OvraneCore"), {QStringLiteral("Platform")}},
    {QStringLiteral("OvraneLivret"), {}},
    {QStringLiteral("Ovrane"), {QStringLiteral("Platform"), QStringLiteral("OvraneCore"), QStringLiteral("OvraneLivret")}},
    {QStringLiteral("OvraneCli"), {QStringLiteral("Platform"), QStringLiteral("OvraneCore")}},
    {QStringLiteral("OvraneImportWorker"), {QStringLiteral("Platform")}},
    {QStringLiteral("OvraneQuickLook"), {}},
};

} // namespace

TEST(ModuleOrder, EveryModuleIncludesOnlyTheModulesItStandsOn)
{
    ModuleOrder::expectHolds(ModuleOrder::repositoryRoot(OVRANE_TEST_SOURCE_DIR), modules, 1000);
}

// The check sees a climb out of a module and a name only a higher module holds, and lets a
// module's own files, a lower module's and the system's pass.
TEST(ModuleOrder, EveryWayOfReachingAnotherModuleIsSeen)
{
    QTemporaryDir repository;
    const auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(repository.filePath(path)).absolutePath());
        QFile file(repository.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("Base/Core/Value.h"), "#pragma once\n");
    write(QStringLiteral("Base/Core/Value.cpp"),
          "#include \"Core/Value.h\"\n#include <vector>\n#include \"../../Top/Store/Record.h\"\n#include \"Store/Record.h\"\n");
    write(QStringLiteral("Top/Store/Record.h"), "#include \"Core/Value.h\"\n#include <QString>\n");
    const QList<ModuleOrder::Module> two{{QStringLiteral("Base"), {}}, {QStringLiteral("Top"), {QStringLiteral("Base")}}};
    int files = 0;
    const QStringList found = ModuleOrder::violations(repository.path(), two, &files);
    EXPECT_EQ(files, 3);
    ASSERT_EQ(found.size(), 2) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("../../Top/Store/Record.h, a file of Top/"))) << found[0].toStdString();
    EXPECT_TRUE(found[1].contains(QStringLiteral("Store/Record.h, which only Top/ holds"))) << found[1].toStdString();
}
