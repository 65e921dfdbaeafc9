// The check behind every module's folder-order test, on a small module of its own: an include
// up the order is caught however it names the file (quoted, in angle brackets, through "../"),
// a sibling of the same tier is caught, and what goes down, stays in its folder or names another
// module's file passes.
#include "FolderOrder.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Low, then the siblings Left and Right, then High; main.cpp at the root above them all.
struct SmallModule {
    QTemporaryDir dir;
    const FolderOrder::Tiers tiers{{QStringLiteral("Low")}, {QStringLiteral("Left"), QStringLiteral("Right")},
                                   {QStringLiteral("High")}};

    SmallModule()
    {
        for (const char* name : {"Low/Base.h", "Left/Left.h", "Right/Right.h", "High/High.h", "High/Nested/Deep.h"})
            TestSupport::writeFile(dir.filePath(QString::fromLatin1(name)), "#pragma once\n");
    }
    // The violations once `file` holds the include line alone.
    QStringList violationsWith(const char* file, const char* includeLine)
    {
        const QString path = dir.filePath(QString::fromLatin1(file));
        TestSupport::writeFile(path, QByteArray(includeLine) + '\n');
        const QStringList found = FolderOrder::violations(dir.path(), tiers);
        QFile::remove(path);
        return found;
    }
};

} // namespace

TEST(FolderOrderCheck, CatchesEveryWayOfIncludingUpTheOrderOrAcrossSiblings)
{
    SmallModule module;
    ASSERT_TRUE(FolderOrder::violations(module.dir.path(), module.tiers).isEmpty());
    struct Case {
        const char* file;
        const char* include;
        bool caught;
    };
    const Case cases[] = {
        {"Low/a.cpp", R"(#include "High/High.h")", true},
        {"Low/a.cpp", R"(#include <High/High.h>)", true},
        {"Low/a.cpp", R"(#include "../High/High.h")", true},
        {"Low/a.cpp", R"(#  include "Low/../High/Nested/Deep.h")", true},
        {"Low/a.cpp", R"(#include "../main.h")", true},
        {"Left/a.cpp", R"(#include "Right/Right.h")", true},
        {"Left/a.cpp", R"(#include <../Right/Right.h>)", false}, // outside the module's include path
        {"Right/a.cpp", R"(#include "../Left/Left.h")", true},
        // Down the order, within the folder, and other modules' files.
        {"High/a.cpp", R"(#include "Left/Left.h")", false},
        {"High/a.cpp", R"(#include <Low/Base.h>)", false},
        {"High/Nested/a.cpp", R"(#include "../../Right/Right.h")", false},
        {"High/Nested/a.cpp", R"(#include "Deep.h")", false},
        {"Low/a.cpp", R"(#include "Base.h")", false},
        {"Low/a.cpp", R"(#include <High/Elsewhere.h>)", false},
        {"Low/a.cpp", R"(#include <QWidget>)", false},
        {"main.cpp", R"(#include "High/High.h")", false},
    };
    TestSupport::writeFile(module.dir.filePath(QStringLiteral("main.h")), "#pragma once\n");
    for (const Case& c : cases) {
        const QStringList found = module.violationsWith(c.file, c.include);
        EXPECT_EQ(found.size(), c.caught ? 1 : 0) << c.file << ": " << c.include << "\n" << found.join('\n').toStdString();
    }
    // A folder of code left out of the order is reported.
    TestSupport::writeFile(module.dir.filePath(QStringLiteral("Stray/Stray.h")), "#pragma once\n");
    EXPECT_EQ(FolderOrder::violations(module.dir.path(), module.tiers),
              QStringList{QStringLiteral("Stray/ is missing from the order")});
}
