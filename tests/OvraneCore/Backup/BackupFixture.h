/*
 * Gives backup tests a catalogue they can fill and save. The constructor opens the store,
 * addObject() inserts into its main context, and save() writes the changes; adding does not save,
 * so a test calls both. backups() only names the destination and creates nothing.
 */
#pragma once

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

// A catalogue in a real store file and a backup directory, both in a temporary folder.
struct BackupFixture {
    // Declared before the container so that it is destroyed after it: the store is released before
    // its folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<ModelContainer> container;

    BackupFixture() { container = open(folder.path() + QStringLiteral("/catalogue.store")); }

    static std::unique_ptr<ModelContainer> open(const QString& path)
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(path));
        // ASSERT cannot be used in a function that returns a value, so a failed open is recorded
        // and gives null.
        EXPECT_TRUE(opened.hasValue());
        return opened ? std::move(*opened) : nullptr;
    }

    QString backups() const { return folder.path() + QStringLiteral("/Sauvegardes"); }
    ModelContext& context() { return container->mainContext(); }

    Object3D* addObject(const QString& identifier, const std::optional<QByteArray>& thumbnail = std::nullopt)
    {
        auto* object = new Object3D(QStringLiteral("Objet ") + identifier, std::nullopt, QStringLiteral("stl"), 10,
                                    QString(), std::nullopt, std::nullopt, std::nullopt);
        object->setSearchIdentifier(identifier);
        object->setThumbnailData(thumbnail);
        context().insert(object);
        return object;
    }

    // A failed ASSERT here leaves only save(); the calling test goes on.
    void save() { ASSERT_TRUE(context().save().hasValue()); }

    static QDateTime utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    }
};
