/*
 * Turns thumbnail bytes into small images away from the GUI thread and keeps them in a cache
 * bounded by memory cost. A lookup tries the cache, then the running decodes, then joins the
 * queue; `startQueued` hands queued bytes to the pool, and each result returns through `deliver`,
 * which fills the cache and starts what waits. `m_queue` holds the order and `m_queued` the bytes,
 * so both must list the same records. The tables have no lock: workers get their own copy of the
 * bytes and post results back.
 */
#include "CatalogWindow/CatalogThumbnails.h"

#include "Store/Object3D.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>

namespace {

// Shared bytes (the same buffer) are equal without reading them.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

CatalogThumbnails::CatalogThumbnails(QObject* parent) : QObject(parent)
{
    m_cache.setMaxCost(costLimit);
    m_pool.setObjectName(QStringLiteral("thumbnail-decoding"));
    m_pool.setMaxThreadCount(2);
}

CatalogThumbnails::~CatalogThumbnails()
{
    // Emptying the queue leaves only the running decodes to wait for. The wait comes while the
    // members still exist, since a finishing worker may still post to this object; Qt drops such
    // events with their receiver.
    m_queue.clear();
    m_queued.clear();
    m_pool.waitForDone();
}

CatalogThumbnails& CatalogThumbnails::shared()
{
    // The application object becomes the owner, so it has to exist at the first call.
    static CatalogThumbnails* thumbnails = [] {
        auto* made = new CatalogThumbnails(QCoreApplication::instance());
        return made;
    }();
    return *thumbnails;
}

std::optional<QImage> CatalogThumbnails::cachedThumbnailImage(const Object3D& object)
{
    return cachedThumbnailImage(object.persistentModelID(), object.thumbnailData());
}

std::optional<QImage> CatalogThumbnails::cachedThumbnailImage(const PersistentIdentifier& identifier,
                                                              const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    if (const Entry* entry = m_cache.object(identifier); entry && sameBytes(entry->data, *data))
        return entry->image;
    // Only identical bytes count as already under way; changed bytes go on to the queue.
    if (const auto running = m_running.constFind(identifier); running != m_running.cend() && sameBytes(*running, *data))
        return std::nullopt;
    // A record asked for again keeps its place and only has its bytes replaced, so this test must
    // precede the insertion below.
    if (!m_queued.contains(identifier))
        m_queue.append(identifier);
    m_queued.insert(identifier, *data);
    startQueued();
    return std::nullopt;
}

void CatalogThumbnails::cancel(const PersistentIdentifier& identifier)
{
    if (m_queued.remove(identifier))
        m_queue.removeOne(identifier);
}

void CatalogThumbnails::startQueued()
{
    // No more decodes start than there are threads, so the others stay in our queue, where
    // `cancel` can still reach them: of five misses, two run and three wait.
    while (!m_queue.isEmpty() && m_running.size() < m_pool.maxThreadCount()) {
        const PersistentIdentifier identifier = m_queue.takeFirst();
        const QByteArray data = m_queued.take(identifier);
        if (m_running.contains(identifier)) {
            // One decode per record at a time: the newer bytes wait for the running one.
            m_queue.append(identifier);
            m_queued.insert(identifier, data);
            // Going on could take the same record again without end; `deliver` calls back here
            // once the running decode is over.
            break;
        }
        m_running.insert(identifier, data);
        ++m_decodeCount;
        QPointer<CatalogThumbnails> self(this);
        QThreadPool* pool = &m_pool;
        pool->start([self, identifier, data] {
            const std::optional<QImage> image = decodeThumbnailImage(data);
            if (self)
                QMetaObject::invokeMethod(self, [self, identifier, data, image] {
                    if (self)
                        self->deliver(identifier, data, image);
                }, Qt::QueuedConnection);
        });
    }
}

void CatalogThumbnails::deliver(const PersistentIdentifier& identifier, const QByteArray& data,
                                const std::optional<QImage>& image)
{
    // Removed first, so that `startQueued` below sees the free place and can start newer bytes of
    // this same record.
    m_running.remove(identifier);
    // Unreadable bytes leave no entry (an older entry stays) and are tried again at the next
    // lookup; nothing is announced, so nothing redraws in a loop.
    if (image) {
        auto* entry = new Entry{data, *image};
        m_cache.insert(identifier, entry, cost(*image));
        emit thumbnailDecoded(identifier);
    }
    startQueued();
}

void CatalogThumbnails::waitForDecodes()
{
    while (!m_queue.isEmpty() || !m_running.isEmpty()) {
        // Finished workers have only posted their results; sending the events runs `deliver`,
        // which may start more decodes, hence the loop.
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::processEvents();
    }
}

void CatalogThumbnails::clear()
{
    m_queue.clear();
    m_queued.clear();
    // Running decodes must deliver before the cache is emptied, or a late one would fill it again.
    waitForDecodes();
    m_cache.clear();
    m_decodeCount = 0;
}

std::optional<QImage> CatalogThumbnails::decodeThumbnailImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Thumbnail bytes come back from backups and other devices: a header that claims a huge
    // picture is refused rather than allocated.
    reader.setAllocationLimit(64);
    reader.setAutoTransform(true);
    // This size is the one before rotation, which the square limit makes harmless: 4000×3000 is
    // read as 320×240, and a quarter turn gives 240×320.
    const QSize stored = reader.size();
    if (stored.isValid() && (stored.width() > maximumPixelSize || stored.height() > maximumPixelSize))
        reader.setScaledSize(stored.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches formats whose reader could not tell the size beforehand.
    if (image.width() > maximumPixelSize || image.height() > maximumPixelSize)
        image = image.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

qint64 CatalogThumbnails::cost(const QImage& image)
{
    // Widened before multiplying, so the product cannot overflow an `int`. A full 320×320 image
    // costs 409600, so 245 of them fit under `costLimit`.
    const qint64 pixels = qint64(image.width()) * qint64(image.height());
    return 4 * std::max<qint64>(1, pixels);
}
