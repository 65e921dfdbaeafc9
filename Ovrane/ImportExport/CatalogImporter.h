#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Desktop/IdleInhibitor.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/FolderImportResult.h"
#include "ImportExport/ImportExportError.h"
#include "ImportExport/ItemsImportResult.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Object3D;

// The import driver of a catalogue window, on the GUI thread: it runs the import engine on the
// window's store context, keeps what the window shows while a folder is scanned (whether an
// import runs, the folder's name, how many model files were found), owns the cancellation
// token of the running folder import and keeps the machine from idling while an import runs.
//
// Each observed property signals only when its value changes. The futures finish on the GUI
// thread; importFinished is emitted after a folder or item import has ended and reset.
class CatalogImporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceNameChanged)
    Q_PROPERTY(int discoveredFileCount READ discoveredFileCount NOTIFY discoveredFileCountChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)

public:
    static constexpr const char* activityReason = "Import de fichiers 3D";
    // The shown count moves in steps of this many files (and at the first).
    static constexpr int progressStep = 25;

    explicit CatalogImporter(const CatalogAccess& access, QObject* parent = nullptr);

    bool isImporting() const { return m_isImporting; }
    // Empty when no folder is being scanned.
    QString sourceName() const { return m_sourceName.value_or(QString()); }
    int discoveredFileCount() const { return m_discoveredFileCount; }
    QString progressText() const;
    // The token of the folder or item import in progress (one for the whole run).
    std::optional<CancellationToken> cancellationToken() const
    {
        return m_cancellation ? std::optional<CancellationToken>(m_cancellation->token()) : std::nullopt;
    }
    // Stops the folder or item import in progress (the window's cancel command): a folder being
    // scanned or written stops before its next entry or batch, keeping what was written, and an
    // item run begins no further folder.
    void cancel();

    // One folder. Nothing (at once) when a folder or item import already runs.
    QFuture<std::optional<Result<FolderImportResult, ImportExportError>>> importFolder(const QString& folder);
    // Chosen files. Not blocked by a running import, and not shown in the observed state.
    QFuture<Result<QList<Object3D*>, ImportExportError>> importFiles(const QStringList& paths);
    // Dropped or opened items: the files of enabled formats first, then each folder in order.
    // A named file that is gone or cannot be read, or whose format is turned off or not read,
    // is passed over with its reason and the rest goes on. Nothing (at once) when a folder or
    // item import already runs.
    QFuture<std::optional<ItemsImportResult>> importItems(const QStringList& paths);

signals:
    void isImportingChanged(bool isImporting);
    void sourceNameChanged(const QString& sourceName);
    void discoveredFileCountChanged(int count);
    void progressTextChanged(const QString& text);
    void importFinished();

private:
    QFuture<Result<FolderImportResult, ImportExportError>> runFolderImport(const QString& folder);
    static void noteDiscovered(const QPointer<CatalogImporter>& importer, int count);
    void beginImport();
    void endImport();
    void setImporting(bool importing);
    void setSourceName(const std::optional<QString>& name);
    void setDiscoveredFileCount(int count);

    struct ItemsRun;
    // The next folder of the run, or its end; the future ends with the run.
    QFuture<std::optional<ItemsImportResult>> continueItems(const std::shared_ptr<ItemsRun>& run);

    CatalogAccess m_access;
    bool m_isImporting = false;
    std::optional<QString> m_sourceName;
    int m_discoveredFileCount = 0;
    std::optional<CancellationSource> m_cancellation;
    IdleInhibitor m_inhibitor;
};
