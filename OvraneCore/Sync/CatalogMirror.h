#pragma once

#include "Sync/MirrorEngine.h"
#include "Sync/MirrorEvent.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class GuiPace;
class MirrorWorker;

// The catalogue mirror of the running application: the engine on a thread of its own (the
// "ovrane-mirror" thread, the one home of the mirror's file and store work), fed by every save
// of the store's other contexts. Changes are written shortly after the last save (1 s) and at
// quit (flush()); other computers' segments are read when the folder watcher sees them, every
// minute, and when the application asks (launch, wake, a disk mounted). Each set-up, import
// and export is announced twice through event(), when it starts and when it ends. An import
// keeps pace with the main context, which takes in each of its batches on the GUI thread, so
// no turn of that thread has more than a batch or two to merge. Made on the main context's
// thread.
class CatalogMirror : public QObject {
    Q_OBJECT

public:
    struct Timing {
        int flushDelayMilliseconds = 1000;
        int importDelayMilliseconds = 200;
        int scanIntervalMilliseconds = 60000;
    };

    CatalogMirror(ModelContainer& container, MirrorEngine::Options options, QObject* parent = nullptr)
        : CatalogMirror(container, std::move(options), Timing(), parent)
    {
    }
    CatalogMirror(ModelContainer& container, MirrorEngine::Options options, Timing timing, QObject* parent = nullptr);
    ~CatalogMirror() override;

    // Sets up on the mirror's thread, then imports and exports as changes come.
    void start();
    // A scan of the folder now (launch, wake, mount).
    void syncNow();
    // Writes what is pending and waits for it (quit).
    void flush();
    // Looks at the folder on the mirror's thread; surveyed() brings the answer.
    void requestSurvey();

    // Set up and not stopped by a fault.
    bool isRunning() const { return m_running.load(); }
    QString mirrorFolder() const { return m_folder; }
    QString device() const;

signals:
    void event(const MirrorEvent& event);
    void runningChanged(bool running);
    void surveyed(const SyncFolderSurvey& survey);

private:
    friend class MirrorWorker;
    void setRunning(bool running);

    QString m_folder;
    QThread m_thread;
    std::shared_ptr<GuiPace> m_pace; // the mirror waits for the GUI thread's merges
    MirrorWorker* m_worker = nullptr; // lives on m_thread
    std::atomic<bool> m_running{false};
    QMetaObject::Connection m_saves;
};
