#pragma once

// A real store with the settings panes' editing services over it: protective copies that
// succeed or fail as a test says and are counted by reason, announcements and re-indexed
// objects counted.

#include "AppStateFixture.h"
#include "TestSupport.h"

#include "Concurrency/WorkPools.h"
#include "Settings/SettingsServices.h"
#include "Store/Object3D.h"

#include <QTest>
#include <QThreadPool>

struct SettingsFixture : AppStateFixture {
    QList<BackupReason> copies;
    bool copiesSucceed = true;
    bool withCoordinator = true;
    int announcements = 0;
    QList<QString> indexed;

    // A read a pane started in the background ends before its store goes.
    ~SettingsFixture() { WorkPools::general().waitForDone(); }

    CatalogueEditing editing()
    {
        CatalogueEditing made{&context(), {}, [this] { ++announcements; },
                              [this](Object3D& object) { indexed.append(object.name()); }};
        if (withCoordinator) {
            made.copier.make = [this](BackupReason reason, double, std::function<void(bool)> done) {
                copies.append(reason);
                done(copiesSucceed);
            };
            made.copier.lastError = [] { return std::optional<QString>(QStringLiteral("Le disque est plein.")); };
        }
        return made;
    }

    Object3D* addObject(const QString& name, const QStringList& tags = {})
    {
        auto* object = new Object3D(name, std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt, std::nullopt, std::nullopt);
        object->setTags(tags);
        context().insert(object);
        return object;
    }
    void save() { ASSERT_TRUE(context().save().hasValue()); }
    // Refuses every later write to a table of the store.
    void refuseWrites(const char* table)
    {
        const QString sql = QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;"
                                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"%1\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;"
                                           "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"%1\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;")
                                .arg(QLatin1String(table));
        TestSupport::runSql(dir.filePath(QStringLiteral("default.store")), sql.toUtf8().constData());
    }
};
