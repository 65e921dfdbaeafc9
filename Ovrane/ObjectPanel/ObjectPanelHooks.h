#pragma once

#include "Formats/ModelFileFormat.h"

#include <QList>
#include <QString>

#include <functional>

class Library;
class PrintRecord;
class LibraryViewModel;
class Object3D;
class QWidget;

// What the inspector takes from the rest of the application: the tab and sections other
// modules build (print tab, identification and description, batch panel, tag editor, star
// rating) and the catalogue operations it calls. withDefaults fills what the host left empty
// with the plain behaviour over the catalogue state (a widget factory left empty shows a
// minimal stand-in, an operation without a default disables its control).
struct ObjectPanelHooks {
    using ObjectWidget = std::function<QWidget*(Object3D& object, LibraryViewModel& viewModel, QWidget* parent)>;

    // The print tab; none: the Printing module's PrintTab.
    ObjectWidget printTab;
    // Opens the settings window (the print tab's link to the printer profiles).
    std::function<void()> openSettings;
    // Sections 9 and 10 of the file tab (on-device identification, description).
    ObjectWidget identificationSections;
    std::function<QWidget*(LibraryViewModel& viewModel, QWidget* parent)> batchPanel;
    // The tag editor: edits call `commit` with the new list.
    std::function<QWidget*(const QStringList& tags, const QStringList& suggestions,
                           std::function<void(const QStringList&)> commit, QWidget* parent)>
        tagsField;
    // The star control (0 to 5): a click calls `commit` with the new rating.
    std::function<QWidget*(int rating, std::function<void(int)> commit, QWidget* parent)> starRating;

    // Deferred save and reindexing after an edit typed key by key.
    std::function<void(Object3D&)> noteObjectEdited;
    std::function<void(Object3D&)> scheduleReindex;
    std::function<void(const QString& name)> createTag;
    std::function<void(const QList<Object3D*>&, Library&)> addObjects;
    std::function<void(const QList<Object3D*>&, Library&)> removeObjects;
    std::function<QList<Library*>(const QList<Object3D*>&)> commonLibraries;
    std::function<void(Object3D&)> revealInFileManager;
    std::function<void(Object3D&)> relocateMissingFile;
    std::function<void(const QList<Object3D*>&)> sendToSlicer;
    std::function<QString()> slicerMenuTitle;
    std::function<void(Object3D&, ModelFileFormat)> exportWithSavePanel;
    std::function<void(Object3D&)> removeCloudCopy;
    std::function<void(PrintRecord&, Object3D&)> deletePrintRecord;

    ObjectPanelHooks withDefaults(LibraryViewModel& viewModel) const;
};
