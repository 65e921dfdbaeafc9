#pragma once

#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ImportExport/CatalogAccess.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

// A catalogue in a real store file, this machine's bookmark store in memory, user defaults of
// their own, and a folder of files the test builds.
struct ImportFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    UserDefaults defaults{QStringLiteral("ImportExportTests")};

    void SetUp() override
    {
        defaults.clear();
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(dir.filePath("default.store")));
        ASSERT_TRUE(opened) << opened.error().description().toStdString();
        container = std::move(*opened);
        QDir().mkpath(root());
    }
    void TearDown() override { defaults.clear(); }

    ModelContext& context() { return container->mainContext(); }
    CatalogAccess access() { return CatalogAccess{&context(), &deviceFiles, &defaults}; }
    QString root() const { return dir.filePath(QStringLiteral("disk")); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    // A file with some bytes, its folders made.
    QString file(const QString& relative, const QByteArray& bytes = "solid x\nendsolid x\n")
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile out(full);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return full;
    }
    QString folder(const QString& relative)
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    void link(const QString& target, const QString& relative)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
    }

    QList<Object3D*> objects()
    {
        auto all = context().fetch<Object3D>();
        EXPECT_TRUE(all);
        return all ? *all : QList<Object3D*>();
    }
    QStringList objectNames()
    {
        QStringList names;
        for (Object3D* object : objects())
            names.append(object->name());
        names.sort();
        return names;
    }

    // Runs the event loop until the future has its value (continuations come back to this thread).
    template <class T>
    static T await(QFuture<T> future)
    {
        QElapsedTimer timer;
        timer.start();
        while (!future.isFinished() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(future.isFinished());
        return future.result();
    }
};
