#pragma once

#include "Catalog/CatalogMergePlan.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/SkippedFiles.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CatalogBackgroundWork;
class CatalogEdits;
class CatalogImporter;
class CatalogSnapshot;
class CatalogStatus;
class DeviceFileStore;
class Library;
class Object3D;
class ObjectInsightsStore;
class SearchIndexing;
class UserDefaults;

// What a window brings into and out of the catalogue: file and folder imports, library
// packages in and out, duplicate merges, relinking moved or missing files, and conversions.
// After every import the snapshot is reloaded, the search index told, the new objects put into
// the chosen library and the change announced.
//
// Headless and confined to the main thread. Failures go to the status; the futures finish on
// the GUI thread and are cancelled when this object is gone first.
class CatalogImports : public QObject {
    Q_OBJECT

public:
    CatalogImports(CatalogSnapshot& snapshot, CatalogEdits& edits, CatalogBackgroundWork& background,
                   CatalogStatus& status, ObjectInsightsStore& insights, SearchIndexing& searchIndex,
                   DeviceFileStore& deviceFiles, UserDefaults* defaults, QObject* parent = nullptr);
    ~CatalogImports() override;

    // The window's import driver, on the same context and device file store.
    CatalogImporter& importer() const { return *m_importer; }

    QFuture<QList<Object3D*>> importFolder(const QString& folder, Library* library = nullptr);
    QFuture<QList<Object3D*>> importFiles(const QStringList& paths, Library* library = nullptr);
    // Files and folders opened from the file manager or dropped: the number imported.
    QFuture<int> importItems(const QStringList& paths);
    QFuture<void> importLibraryPackage(const QString& folder);
    // Writes the libraries' export folder; the `exportDone` notice says how many objects went
    // into which folder, a failure goes to the status.
    QFuture<void> exportLibraries(const QList<Library*>& libraries, const QString& destination);
    // The deduplicator's plan for the catalogue as loaded (none without a deduplicator).
    std::shared_ptr<CatalogMergePlan> duplicatePlan();
    void mergeDuplicates(const CatalogMergePlan& plan);
    // Points the object at the file the user chose; its analyses are forgotten and every window
    // is told (the previews and inspectors read the file from its new place).
    void relocate(Object3D* object, const QString& path);
    // Relinks every missing object whose file name names exactly one model file under the
    // folder; the `batchRepair` notice counts the outcome; every window is told of a repair.
    QFuture<void> relocateMissingFiles(const QString& folder);
    // Writes the object's file converted to the format at the chosen path, completed with the
    // format's extension (ConversionDestination; a completed name never replaces a file); the
    // `conversionDone` notice names the file written, a failure goes to the status.
    QFuture<void> convertObject(Object3D* object, ModelFileFormat format, const QString& chosen);
    // After every import: reload, reindex, put the new objects into the library, announce.
    void finishImport(const QList<Object3D*>& objects, Library* library);
    // How far an import the user stopped went.
    struct StoppedImport {
        qsizetype imported = 0; // objects written before the stop
        qsizetype found = 0;    // model files named or found
    };
    // The `importSkipped` notice ("Import partiel"): "Import arrêté" with how many objects were
    // imported when the user stopped the import, then one line per reason files were passed
    // over, naming them; no notice when there is neither.
    void reportOutcome(const SkippedFiles& skipped, std::optional<StoppedImport> stopped = std::nullopt);

private:
    CatalogAccess catalogAccess() const;

    CatalogSnapshot& m_snapshot;
    CatalogEdits& m_edits;
    CatalogBackgroundWork& m_background;
    CatalogStatus& m_status;
    ObjectInsightsStore& m_insights;
    SearchIndexing& m_searchIndex;
    DeviceFileStore& m_deviceFiles;
    UserDefaults* m_defaults;
    CatalogImporter* m_importer; // a child of this object
};
