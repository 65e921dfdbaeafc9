#include "CatalogWindow/ThumbnailQueue.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

ThumbnailQueue::ThumbnailQueue(LibraryViewModel& viewModel, QObject* parent) : QObject(parent), m_viewModel(viewModel)
{
}

ThumbnailQueue::~ThumbnailQueue()
{
    for (const CancellationSource& source : std::as_const(m_running))
        source.cancel();
}

bool ThumbnailQueue::isCancelled(const PersistentIdentifier& identifier) const
{
    const auto found = m_running.constFind(identifier);
    return found != m_running.cend() && found->isCancelled();
}

void ThumbnailQueue::showRows(const QList<Object3D*>& objects)
{
    m_shown.clear();
    m_queue.clear();
    for (Object3D* object : objects) {
        const PersistentIdentifier identifier = object->persistentModelID();
        m_shown.insert(identifier, object);
        if (object->thumbnailData())
            continue;
        // A render still running for a row that stayed goes on; one cancelled when its row
        // left waits in the queue for its end.
        const auto running = m_running.constFind(identifier);
        if (running == m_running.cend() || running->isCancelled())
            m_queue.append(object);
    }
    for (auto entry = m_running.cbegin(); entry != m_running.cend(); ++entry)
        if (!m_shown.contains(entry.key()))
            entry->cancel();
    startQueued();
}

void ThumbnailQueue::startQueued()
{
    if (m_starting)
        return; // a render that ended at once, while starting: the loop below goes on
    m_starting = true;
    for (qsizetype index = 0; index < m_queue.size();) {
        int active = 0;
        for (const CancellationSource& source : std::as_const(m_running))
            active += source.isCancelled() ? 0 : 1;
        if (active >= maximumRunning)
            break;
        Object3D* object = m_queue.at(index);
        if (!object || object->thumbnailData()) {
            m_queue.removeAt(index);
            continue;
        }
        const PersistentIdentifier identifier = object->persistentModelID();
        if (m_running.contains(identifier)) {
            ++index; // its cancelled render has not ended yet
            continue;
        }
        m_queue.removeAt(index);
        CancellationSource source;
        m_running.insert(identifier, source);
        QPointer<ThumbnailQueue> self(this);
        m_viewModel.background().generateThumbnailIfNeeded(object, source.token()).then(this, [self, identifier, source] {
            if (self)
                self->finished(identifier, source);
        });
    }
    m_starting = false;
}

void ThumbnailQueue::finished(const PersistentIdentifier& identifier, const CancellationSource& source)
{
    // One render per row at a time: the entry is this render's.
    if (!m_running.remove(identifier))
        return;
    // A row that came back while its cancelled render ran gets a new one (it waits in the
    // queue); a render that ended otherwise is not asked again here.
    if (source.isCancelled() && m_shown.contains(identifier))
        if (Object3D* object = m_shown.value(identifier); object && !object->thumbnailData() && !m_queue.contains(object))
            m_queue.append(object);
    startQueued();
}
