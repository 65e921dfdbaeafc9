#pragma once

#include "Catalog/LibrarySnapshot.h"
#include "Catalog/MetadataSnapshot.h"
#include "Catalog/PrintRecordValues.h"
#include "Persistence/PersistentIdentifier.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

class CatalogSelection;
class CatalogSnapshot;
class CatalogStatus;
class CatalogUndo;
class CloudStorageService;
class Library;
class Object3D;
class ObjectInsightsStore;
class PrintRecord;
class SearchIndexing;

// The catalogue edits of a window, with undo: library membership, favourites, grouped
// metadata, ratings, libraries, removal, print records, and keeping a file in the cloud folder or
// taking it back out.
//
// Each edit saves once; when the save fails the context is rolled back (the catalogue stays as
// it was), the error is shown and no undo is registered. Otherwise the inverse is registered on
// the shared undo under a French action name, with this object as its target. Objects no longer
// in the catalogue and libraries no longer listed are skipped. Headless, on the main thread.
class CatalogEdits : public QObject {
    Q_OBJECT

public:
    // `undo` is the shared catalogue undo (none in viewer windows); `cloudStorage` takes objects
    // out of the cloud folder (none: that edit does nothing).
    CatalogEdits(CatalogSnapshot& snapshot, CatalogSelection& selection, CatalogStatus& status,
                 ObjectInsightsStore& insights, SearchIndexing& searchIndex, CatalogUndo* undo,
                 CloudStorageService* cloudStorage, QObject* parent = nullptr);

    void addObjects(const QList<Object3D*>& objects, Library* library);
    void removeObjects(const QList<Object3D*>& objects, Library* library);
    // The listed libraries every given object belongs to.
    QList<Library*> commonLibraries(const QList<Object3D*>& objects) const;
    void setFavorite(bool value, const QList<Object3D*>& objects);
    // Blank texts leave their field alone; the tag is added where no tag is it
    // in another case (`Tag::isSameName`).
    void applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName, const QString& material,
                            const QString& tag);
    // Inserts a tag definition unless one is the same tag (`Tag::isSameName`); does not save.
    void createTag(const QString& name);
    // The rating is brought within its scale (`Object3D::clampedRating`).
    void setRating(qint64 rating, const QList<Object3D*>& objects);
    // The name is trimmed; an empty one is refused (error shown, null returned).
    Library* createLibrary(const QString& name, const QList<Object3D*>& objects);
    void renameLibrary(Library* library, const QString& name);
    void deleteLibrary(Library* library);
    // No undo: the window asks first, saying so; the undo steps before it are forgotten.
    void removeFromCatalog(const QList<Object3D*>& objects);
    void deletePrintRecord(PrintRecord* record, Object3D* object);
    void updatePrintRecord(PrintRecord* record, const PrintRecordValues& values);
    void restoreToOriginalLocation(Object3D* object);
    // Keeps a copy of the object's file in the cloud folder and points the object at it; the
    // copy runs off the main thread. Nothing for an object already kept there or whose copy is
    // under way (a copy of a copy would lose the way back to the original). Its error becomes
    // the status's last error. The first copy that succeeds raises the notice about files kept
    // twice, once for good (the cloud service keeps that it was shown).
    void copyToCloudFolder(Object3D* object);
    bool isCopyingToCloudFolder(const Object3D* object) const;

    // The inverses the undo and redo steps call.
    void restoreMetadata(const QList<MetadataSnapshot>& snapshots, const QString& actionName);
    void restoreRatings(const QList<std::pair<Object3D*, qint64>>& pairs, qint64 reapplying);
    // The new record; none when the object left the catalogue or the save failed.
    PrintRecord* addPrintRecord(const PrintRecordValues& values, Object3D* object);
    void recreateLibrary(const LibrarySnapshot& snapshot);

signals:
    // A searchable text of the object changed: its entry in the search index is due again.
    void objectTextEdited(Object3D* object);
    // A copy into the cloud folder started or ended.
    void cloudCopiesChanged();
    // The object's file is now kept twice (its original and the copy in the cloud folder), and
    // the user was not told yet what that means: shown once.
    void duplicateStorageNoticeDue(Object3D* object);

private:
    // Registers the inverse of an edit on the shared undo (nothing without one).
    void registerUndo(const QString& actionName, std::function<void(CatalogEdits&)> inverse);

    CatalogSnapshot& m_snapshot;
    CatalogSelection& m_selection;
    CatalogStatus& m_status;
    ObjectInsightsStore& m_insights;
    SearchIndexing& m_searchIndex;
    CatalogUndo* m_undo;
    CloudStorageService* m_cloudStorage;
    QSet<PersistentIdentifier> m_copyingToCloud;
};
