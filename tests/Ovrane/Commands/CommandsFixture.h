#pragma once

// A catalogue of real records (A, B, C, D) and window hooks that record what the commands ask.

#include "../Catalog/CatalogFixture.h"

#include "Commands/CatalogWindowCommandsBuilder.h"

#include <QStringList>

struct CommandsFixture : CatalogFixture {
    QList<Object3D*> objects; // A, B, C, D
    Library* shelf = nullptr; // holds A and B
    Library* box = nullptr;   // holds A
    QStringList calls;        // what the hooks were asked, in order
    bool inspectorShown = true;
    CatalogCommandHooks hooks;

    CommandsFixture()
    {
        objects = addLettered();
        shelf = addLibrary(QStringLiteral("Étagère"), {objects[0], objects[1]});
        box = addLibrary(QStringLiteral("Boîte"), {objects[0]});
        saveAndReload();

        hooks = CatalogWindowCommandsBuilder::defaultHooks(*state);
        hooks.presentFolderImporter = [this] { calls << QStringLiteral("folder"); };
        hooks.presentFileImporter = [this] { calls << QStringLiteral("files"); };
        hooks.presentLibraryPackageImporter = [this] { calls << QStringLiteral("package"); };
        hooks.requestExportLibraries = [this] { calls << QStringLiteral("export"); };
        hooks.beginNewLibrary = [this](const QList<Object3D*>& list) {
            calls << QStringLiteral("new library ") + names(list).join(QLatin1Char(','));
        };
        hooks.isInspectorPresented = [this] { return inspectorShown; };
        hooks.setInspectorPresented = [this](bool shown) { inspectorShown = shown; };
        hooks.openInIndependentWindow = [this](Object3D* object) { calls << QStringLiteral("open ") + object->name(); };
        hooks.addObjects = [this](const QList<Object3D*>& list, Library* library) {
            calls << QStringLiteral("add %1 to %2").arg(names(list).join(QLatin1Char(',')), library->name());
        };
        hooks.removeObjects = [this](const QList<Object3D*>& list, Library* library) {
            calls << QStringLiteral("remove %1 from %2").arg(names(list).join(QLatin1Char(',')), library->name());
        };
        hooks.setRating = [this](int rating, const QList<Object3D*>& list) {
            calls << QStringLiteral("rate %1 %2").arg(names(list).join(QLatin1Char(','))).arg(rating);
        };
        hooks.setFavorite = [this](bool flag, const QList<Object3D*>& list) {
            for (Object3D* object : list)
                object->setIsFavorite(flag);
            calls << QStringLiteral("favorite %1 %2").arg(names(list).join(QLatin1Char(',')), flag ? "on" : "off");
        };
        hooks.revealInFileManager = [this](Object3D* object) { calls << QStringLiteral("reveal ") + object->name(); };
        hooks.sendToSlicer = [this](const QList<Object3D*>& list) {
            calls << QStringLiteral("slicer ") + names(list).join(QLatin1Char(','));
        };
        hooks.convert = [this](Object3D* object, ModelFileFormat format) {
            calls << QStringLiteral("convert %1 %2").arg(object->name(), format.rawValue());
        };
        hooks.relocateMissingFile = [this](Object3D* object) { calls << QStringLiteral("repair ") + object->name(); };
        hooks.chooseMissingFilesSearchFolder = [this] { calls << QStringLiteral("relocate"); };
    }

    void select(std::initializer_list<int> positions) { selectAt(objects, positions); }
    CatalogWindowCommands commands() { return CatalogWindowCommandsBuilder::makeWindowCommands(*state, hooks); }
    void markMissing(int position) { deviceFiles.setMissing(true, *objects[position]); }
};
