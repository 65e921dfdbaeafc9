#pragma once

// Two computers' catalogues sharing one cloud folder, as the mirror's tests build them: each a
// real store file with its own sync state and engine, its saves fed to its engine.
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"
#include "Sync/MirrorEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct Computer {
    QTemporaryDir data;
    QString cloud;
    QString machine;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<MirrorEngine> engine;
    std::function<bool()> protectiveCopy;
    // From how many entries a run of another computer's segments takes the bulk road.
    int bulkRunEntries = MirrorOptions().bulkRunEntries;
    int savedBatches = 0; // of the engine's imports

    Computer(const QString& cloudFolder, const QString& machineName) : cloud(cloudFolder), machine(machineName)
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(data.filePath(QStringLiteral("default.store"))));
        EXPECT_TRUE(opened.hasValue());
        container = std::move(*opened);
        restartEngine();
        QObject::connect(container.get(), &ModelContainer::contextDidSave, container.get(),
                         [this](ModelContext* context, const ContextChanges& changes) {
                             if (context != engine->importContext())
                                 engine->noteSaved(changes);
                         });
    }

    void restartEngine()
    {
        MirrorEngine::Options options;
        options.cloudFolder = cloud;
        options.statePath = data.filePath(QStringLiteral("default.sync"));
        options.machine = machine;
        options.protectiveCopy = [this] { return protectiveCopy ? protectiveCopy() : true; };
        options.bulkRunEntries = bulkRunEntries;
        options.batchSaved = [this] { ++savedBatches; };
        engine = std::make_unique<MirrorEngine>(*container, options);
    }

    // A new engine that takes runs of at least `entries` entries on the bulk road.
    void takeRunsInBulkFrom(int entries)
    {
        bulkRunEntries = entries;
        restartEngine();
    }

    ModelContext& main() { return container->mainContext(); }
    void save() { ASSERT_TRUE(main().save().hasValue()); }
    void push()
    {
        auto flushed = engine->flush();
        ASSERT_TRUE(flushed.hasValue()) << flushed.error().description().toStdString();
    }
    MirrorEngine::ImportOutcome pull()
    {
        MirrorEngine::ImportOutcome outcome = engine->importChanges();
        QCoreApplication::processEvents(); // the main context takes in the import's save
        return outcome;
    }
    void setUp()
    {
        auto done = engine->setUp();
        ASSERT_TRUE(done.hasValue()) << done.error().description().toStdString();
        QCoreApplication::processEvents();
    }

    template <class T>
    QList<T*> all()
    {
        auto fetched = main().fetch<T>();
        EXPECT_TRUE(fetched.hasValue());
        return fetched ? *fetched : QList<T*>();
    }
    Object3D* object(const QString& name)
    {
        for (Object3D* object : all<Object3D>())
            if (object->name() == name)
                return object;
        return nullptr;
    }
    Object3D* addObject(const QString& name)
    {
        auto* object = new Object3D(name, std::nullopt, QStringLiteral("stl"), 10, QString(), std::nullopt, std::nullopt, std::nullopt);
        main().insert(object);
        return object;
    }
    QStringList objectNames()
    {
        QStringList names;
        for (Object3D* object : all<Object3D>())
            names.append(object->name());
        names.sort();
        return names;
    }
};

// What a sync client does when it meets two folders: every file of `from` copied over `to`'s.
inline void carry(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(source, target));
    }
}
