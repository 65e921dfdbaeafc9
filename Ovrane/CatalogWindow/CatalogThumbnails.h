#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <optional>

class Object3D;

// The application's one memory cache of decoded thumbnails, shared by every cell, row and
// window: an image is decoded once per change of its record's bytes. An entry holds the exact
// bytes it was decoded from and is used only while they equal the record's current bytes.
//
// A lookup never decodes on the GUI thread: a miss queues the decode on a small pool of its
// own and answers none (the cell shows its placeholder); `thumbnailDecoded` then tells the
// views to draw again. A queued decode whose item left the screen is dropped (`cancel`). A
// decode reads at most 64 MiB of image memory (QImageReader's allocation limit).
class CatalogThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 costLimit = 100663296; // 96 MiB, at 4 bytes per pixel
    static constexpr int maximumPixelSize = 320;

    explicit CatalogThumbnails(QObject* parent = nullptr);
    ~CatalogThumbnails() override;
    static CatalogThumbnails& shared();

    // The record's decoded thumbnail when the cache holds it for its current bytes. Reads the
    // record's bytes (its stored blob is fetched now, for this object alone); none without
    // bytes (the cache is left alone) or while a decode runs. Main thread.
    std::optional<QImage> cachedThumbnailImage(const Object3D& object);
    std::optional<QImage> cachedThumbnailImage(const PersistentIdentifier& identifier,
                                               const std::optional<QByteArray>& data);
    // Drops the queued decode of a record that left the screen (a running one finishes).
    void cancel(const PersistentIdentifier& identifier);

    // An image no wider and no higher than 320 pixels, turned upright by its orientation; none
    // for bytes no reader takes. Any thread.
    static std::optional<QImage> decodeThumbnailImage(const QByteArray& bytes);
    // 4 × the pixel count, the pixel count taken as at least 1.
    static qint64 cost(const QImage& image);

    // What the tests and the benchmark look at.
    int decodeCount() const { return m_decodeCount; }
    int queuedCount() const { return int(m_queue.size()); }
    bool contains(const PersistentIdentifier& identifier) const { return m_cache.contains(identifier); }
    qint64 totalCost() const { return m_cache.totalCost(); }
    // Waits for every queued and running decode to be delivered (tests, benchmark).
    void waitForDecodes();
    void clear();

signals:
    void thumbnailDecoded(const PersistentIdentifier& identifier);

private:
    struct Entry {
        QByteArray data;
        QImage image;
    };
    void startQueued();
    void deliver(const PersistentIdentifier& identifier, const QByteArray& data, const std::optional<QImage>& image);

    QCache<PersistentIdentifier, Entry> m_cache;
    QThreadPool m_pool;
    // Decodes asked for and not started, by record (the newest bytes win), in asking order.
    QHash<PersistentIdentifier, QByteArray> m_queued;
    QList<PersistentIdentifier> m_queue;
    QHash<PersistentIdentifier, QByteArray> m_running;
    int m_decodeCount = 0;
};
