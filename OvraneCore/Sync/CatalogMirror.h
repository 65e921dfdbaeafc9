#pragma once

#include "Sync/MirrorEngine.h"
#include "Sync/MirrorEvent.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

class GuiPace;
class MirrorWorker;

// The catalogue mirror of the running application: the engine on the mirror's thread (the
// "ovrane-mirror" home of WorkPools), fed by every save of the store's other contexts. Changes
// are written shortly after the last save (1 s) and at quit; other computers' segments are
// read when the folder watcher sees them (never this computer's own journal), once more when a
// folder is first watched (for what landed before its watch), every minute, and when the
// application asks (launch, wake, a disk mounted). Each set-up, export and
// import is announced through event() when it starts and when it ends, and while other
// computers' changes land, at most four times a second, with what landed: so the windows
// show a long join as it comes in. A scan that finds nothing new is not announced at all (the
// GUI thread hears nothing). An import keeps pace with the main context, which takes in each
// of its batches on the GUI thread, so no turn of that thread has more than a batch or two to
// merge. What the engine did by itself comes out through noticed(). At quit (stop()) the work under way stops between two batches, what this computer
// saved is written, and the thread ends. Made on the main context's thread.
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
    // Writes what is pending and waits for it.
    void flush();
    // Quit: stops the work under way between two batches (what they saved stays; the rest
    // comes at the next start), writes what is pending and ends the mirror's thread.
    void stop();
    // Looks at the folder on the mirror's thread; surveyed() brings the answer.
    void requestSurvey();

    // Set up and not stopped by a fault.
    bool isRunning() const { return m_running.load(); }
    QString mirrorFolder() const { return m_folder; }
    QString device() const;

signals:
    void event(const MirrorEvent& event);
    // Once the first set-up has ended, then at each change.
    void runningChanged(bool running);
    void surveyed(const SyncFolderSurvey& survey);
    // Something the mirror did by itself that the user must hear of (two catalogues met and
    // resolved to one, changes recovered or written again), after the work that did it.
    void noticed(const MirrorNotice& notice);

private:
    friend class MirrorWorker;
    void setRunning(bool running);

    QString m_folder;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<GuiPace> m_pace; // the mirror waits for the GUI thread's merges
    MirrorWorker* m_worker = nullptr; // lives on m_thread
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_saidRunning{false};
    QMetaObject::Connection m_saves;
};
