#pragma once

#include "Formats/ModelFileFormat.h"

#include <QList>
#include <QString>

#include <functional>

class PrintRecord;
class LibraryViewModel;
class Object3D;
class QWidget;

// What the inspector takes from its host window, which differs between the catalogue window
// (identification sections, the file actions) and an object viewer (none of those): the
// sections of higher floors, the file actions, and the edits tests watch. withDefaults fills
// what the host left empty with the plain behaviour over the catalogue state (an operation
// without a default disables its control). The edits that have one
// answer (tags made, library membership, revealing the file, the print tab) the inspector makes
// on the catalogue state itself.
struct ObjectPanelHooks {
    using ObjectWidget = std::function<QWidget*(Object3D& object, LibraryViewModel& viewModel, QWidget* parent)>;

    // Opens the settings window (the print tab's link to the printer profiles).
    std::function<void()> openSettings;
    // Sections 9 and 10 of the file tab (on-device identification, description).
    ObjectWidget identificationSections;
    std::function<QWidget*(LibraryViewModel& viewModel, QWidget* parent)> batchPanel;

    // Deferred save and reindexing after an edit typed key by key.
    std::function<void(Object3D&)> noteObjectEdited;
    std::function<void(Object3D&)> scheduleReindex;
    std::function<void(Object3D&)> relocateMissingFile;
    std::function<void(const QList<Object3D*>&)> sendToSlicer;
    std::function<QString()> slicerMenuTitle;
    std::function<void(Object3D&, ModelFileFormat)> exportWithSavePanel;
    std::function<void(Object3D&)> removeCloudCopy;
    std::function<void(PrintRecord&, Object3D&)> deletePrintRecord;

    ObjectPanelHooks withDefaults(LibraryViewModel& viewModel) const;
};
