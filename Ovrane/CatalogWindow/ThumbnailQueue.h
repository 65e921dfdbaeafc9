#pragma once

#include "Concurrency/CancellationToken.h"
#include "Persistence/PersistentIdentifier.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class LibraryViewModel;
class Object3D;

// The thumbnail work of one catalogue view, following the rows it shows. The view hands over
// its visible rows (in display order) after each scroll or layout; the queue renders the
// thumbnails they lack, a few at a time, in that order. A queued row that leaves is dropped;
// a running render whose row leaves is cancelled (the token reaches the off-screen
// renderer). A render that finished is never thrown away, so a row that comes back shows it;
// a row that comes back while its cancelled render still runs is rendered again once that one
// ends. The view's state does the rendering (busy flag, failure back-off, save); the queue
// only decides what runs. Main thread only; going away cancels what runs.
class ThumbnailQueue : public QObject {
    Q_OBJECT

public:
    // Renders asked of the state at a time (the renderer serves them one after another; the
    // next one waits there while the previous one is encoded).
    static constexpr int maximumRunning = 2;

    explicit ThumbnailQueue(LibraryViewModel& viewModel, QObject* parent = nullptr);
    ~ThumbnailQueue() override;

    // The rows the view shows now, in display order.
    void showRows(const QList<Object3D*>& objects);

    // What the tests look at: rows waiting for their turn, and renders running (cancelled
    // ones included, until they end).
    int queuedCount() const { return int(m_queue.size()); }
    int runningCount() const { return int(m_running.size()); }
    bool isCancelled(const PersistentIdentifier& identifier) const;

private:
    void startQueued();
    void finished(const PersistentIdentifier& identifier, const CancellationSource& source);

    LibraryViewModel& m_viewModel;
    QHash<PersistentIdentifier, QPointer<Object3D>> m_shown;
    QList<QPointer<Object3D>> m_queue;
    QHash<PersistentIdentifier, CancellationSource> m_running;
    bool m_starting = false;
};
