/*
 * Lets a test drive the analysis service step by step, without real waiting. A request that
 * settles first sleeps on the clock, `advance` wakes it, the analyzers then hand out an open
 * future, and `answer` completes it. `settle` should follow before results are checked, since
 * continuations may be queued on the event loop. The order matters: a read can be answered only
 * once it has been asked for.
 */
#pragma once

// The analysis service over a real catalogue store: a clock the test moves by hand, and file
// analyzers that count what they are asked and answer when the test says so (or pass the
// request on to the real analyzers).

#include "../Catalog/CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "Services/FileAnalyzers.h"
#include "Services/ObjectAnalysisService.h"

#include <QFile>
#include <QPointer>
#include <QTimeZone>

#include <map>

class ManualClock : public AnalysisClock {
public:
    QDateTime now() const override { return m_now; }
    // Only records the sleeper, even for a zero duration: `wake` is called from `advance` alone.
    void sleep(std::chrono::milliseconds duration, QObject* context, std::function<void()> wake) override
    {
        m_sleepers.push_back({m_now.addMSecs(duration.count()), context, std::move(wake)});
    }
    // Moves the time on, waking every sleeper due (also those that fall asleep meanwhile).
    void advance(std::chrono::milliseconds by)
    {
        const QDateTime end = m_now.addMSecs(by.count());
        for (;;) {
            // Searched afresh each round because a wake may add sleepers. Of two due at the same
            // time, the first to fall asleep wakes first.
            auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                         [](const Sleeper& a, const Sleeper& b) { return a.due < b.due; });
            // A sleeper due exactly at the end is woken: 249 ms and then 1 ms reach one of 250 ms.
            if (next == m_sleepers.end() || next->due > end)
                break;
            // Taken out of the vector before the call, because `wake` may call `sleep`, which can
            // reallocate the vector and invalidate `next`.
            Sleeper sleeper = std::move(*next);
            m_sleepers.erase(next);
            // Inside `wake`, `now()` gives the due time and not the end of the advance. A 250 ms
            // sleeper that then sleeps 100 ms more is therefore woken twice by one
            // `advance(400ms)`, at 250 and at 350.
            m_now = std::max(m_now, sleeper.due);
            // A sleeper whose context has been destroyed, or was null from the start, is dropped
            // without a call.
            if (sleeper.context)
                sleeper.wake();
        }
        m_now = end;
    }
    size_t sleeping() const { return m_sleepers.size(); }
    QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

private:
    struct Sleeper {
        QDateTime due;
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    std::vector<Sleeper> m_sleepers;
};

// Counts the requests; each answer waits for the test (`answer...`) unless `passThrough` hands
// it to the real analyzers.
class ScriptedAnalyzers : public FileAnalyzing {
public:
    template <class T>
    struct Pending {
        // One per request in the order of asking and never removed, so an index stays valid. They
        // are kept because a QPromise destroyed unfinished cancels its future.
        std::vector<std::shared_ptr<QPromise<std::optional<T>>>> promises;
        QFuture<std::optional<T>> make()
        {
            auto promise = std::make_shared<QPromise<std::optional<T>>>();
            promise->start();
            promises.push_back(promise);
            return promise->future();
        }
        void answer(const std::optional<T>& value, size_t index = 0)
        {
            // `at` throws for a request not yet made. The result goes in before `finish`, since a
            // finished promise ignores later results.
            promises.at(index)->addResult(value);
            promises.at(index)->finish();
        }
        size_t count() const { return promises.size(); }
    };

    QFuture<std::optional<MeshInspection>> meshInspection(const QByteArray& bookmark) override
    {
        bookmarks.append(bookmark);
        return passThrough ? real.meshInspection(bookmark) : mesh.make();
    }
    // Scripted even when `passThrough` is set.
    QFuture<std::optional<FileLocationKind>> fileLocation(const QByteArray&) override { return location.make(); }
    QFuture<std::optional<STLFileReport>> stlReport(const QByteArray& bookmark) override
    {
        return passThrough ? real.stlReport(bookmark) : stl.make();
    }
    QFuture<std::optional<FormatDetails>> formatDetails(ModelFileFormat format, const QByteArray& bookmark) override
    {
        return passThrough ? real.formatDetails(format, bookmark) : details.make();
    }
    QFuture<std::optional<ThreeMFDetails>> threeMFDetails(const QByteArray& bookmark) override
    {
        return passThrough ? real.threeMFDetails(bookmark) : threeMF.make();
    }

    bool passThrough = false;
    FileAnalyzers real;
    QList<QByteArray> bookmarks;
    Pending<MeshInspection> mesh;
    Pending<FileLocationKind> location;
    Pending<STLFileReport> stl;
    Pending<FormatDetails> details;
    Pending<ThreeMFDetails> threeMF;
};

struct AnalysisFixture : CatalogFixture {
    ManualClock clock;
    ScriptedAnalyzers analyzers;
    // Declared after the members it is built from: they are constructed before it and destroyed
    // after it.
    ObjectAnalysisService service{*insights, analyzers, deviceFiles, ObjectAnalysisService::defaultAnalysisDelay, clock};

    // An object with a device bookmark (any bytes when no file is given).
    Object3D* addWithBookmark(const QString& name, const QString& extension, const QString& file = {})
    {
        Object3D* object = add(name, extension);
        if (!file.isEmpty())
            object->setFileURL(QUrl::fromLocalFile(file));
        // The made-up bytes carry the object's name, so a test can tell whose read arrived: "Cube"
        // gives "bookmark-Cube".
        const QByteArray bookmark = file.isEmpty() ? QByteArray("bookmark-") + name.toUtf8()
                                                   : Bookmark::create(QUrl::fromLocalFile(file)).value();
        deviceFiles.setBookmarkData(bookmark, *object);
        return object;
    }
    // Writes a file in the fixture's folder.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    ObjectInsight& insight(Object3D& object) { return *insights->insight(object); }
    // Lets queued continuations run.
    static void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
};

inline MeshInspection inspection(bool withTopology, std::int64_t triangles = 12)
{
    MeshInspection result;
    result.triangleCount = triangles;
    result.dimensions = {10, 10, 10};
    if (withTopology)
        result.topology = MeshTopology{};
    return result;
}

inline ThreeMFDetails emptyDetails() { return ThreeMFDetails(QStringLiteral("millimeter"), 1, 1, {}, {}, {}); }
