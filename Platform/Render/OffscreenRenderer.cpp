#include "Render/OffscreenRenderer.h"

#include "Concurrency/BackgroundPriority.h"
#include "Concurrency/WorkPools.h"
#include "Logging/Log.h"
#include "Render/SceneRenderer.h"
#include "Render/SceneHandover.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <string>

#include <pthread.h>


namespace {

// The renderer's thread, as thread lists show it; the driver's threads it makes inherit it.
constexpr const char* threadName = "offscreen-gl";

// Making and freeing GL contexts, one thread at a time: two renderer threads starting their
// contexts at once (a preview made again while the one before still starts, beside the
// snapshots') raced inside the driver's set-up of the X connection and crashed.
std::mutex contextLifecycle;

bool createContext(QOpenGLContext& context)
{
    const std::lock_guard lock(contextLifecycle);
    return context.create();
}

} // namespace

struct OffscreenRenderer::Worker {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;

    // Frees the GPU objects (in their context when it can still be made current) and the
    // context.
    void drop(QOffscreenSurface* surface)
    {
        const bool current = surface && context && context->isValid() && context->makeCurrent(surface);
        framebuffer.reset();
        if (renderer && current)
            renderer->releaseResources();
        renderer.reset();
        if (current)
            context->doneCurrent();
        const std::lock_guard lock(contextLifecycle);
        context.reset();
    }
};

namespace {

OffscreenRenderer* sharedInstance = nullptr;

// With the application object: the shared renderer stops (its thread and its surface go, which
// must happen while the application exists) but stays, so that work still running on pool
// threads, which the application waits for only after this, gets a failed reply rather than a
// renderer that is gone.
void stopShared()
{
    if (sharedInstance)
        sharedInstance->stop();
}

// Each 2 × 2 block of a premultiplied image averaged into one pixel (rounded to nearest):
// premultiplied values average as coverage does, so an edge pixel half covered is half opaque.
QImage halved(const QImage& image)
{
    QImage out(image.width() / 2, image.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        const auto* top = image.constScanLine(2 * y);
        const auto* bottom = image.constScanLine(2 * y + 1);
        auto* row = out.scanLine(y);
        for (int x = 0; x < out.width() * 4; ++x) {
            const int at = (x >> 2) * 8 + (x & 3); // the same channel of the block's left pixels
            row[x] = uchar((top[at] + top[at + 4] + bottom[at] + bottom[at + 4] + 2) >> 2);
        }
    }
    return out;
}

} // namespace

QSurfaceFormat OffscreenRenderer::defaultFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    return format;
}

OffscreenRenderer::OffscreenRenderer(const QSurfaceFormat& format, std::int64_t trianglesPerFlush,
                                     SurfaceTiming surfaceTiming)
    : m_format(format), m_trianglesPerFlush(trianglesPerFlush)
{
    if (surfaceTiming == SurfaceTiming::atOnce) {
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->setFormat(format);
        m_surface->create();
    } else {
        m_guiAnchor = std::make_unique<QObject>();
    }
    m_thread = std::thread([this] { run(); });
}

OffscreenRenderer::~OffscreenRenderer()
{
    stop();
}

void OffscreenRenderer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_surface.reset();
    m_guiAnchor.reset(); // a request for a surface still queued goes with it
}

QOffscreenSurface* OffscreenRenderer::surface()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_surface || m_stopping; });
    return m_surface.get();
}

OffscreenRenderer& OffscreenRenderer::shared(SurfaceTiming surfaceTiming)
{
    static std::once_flag once;
    std::call_once(once, [surfaceTiming] {
        auto make = [surfaceTiming] {
            sharedInstance = new OffscreenRenderer(defaultFormat(), 0, surfaceTiming);
            qAddPostRoutine(stopShared);
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            make();
        else
            QMetaObject::invokeMethod(app, make, Qt::BlockingQueuedConnection);
    });
    return *sharedInstance;
}

void OffscreenRenderer::startDriverInBackground()
{
    // The process's renderer, whose lowered thread starts the driver and keeps its context: the
    // software rasteriser's threads, made with the driver's first context and kept for every
    // later one, inherit that priority and so draw below the GUI thread. Making the renderer
    // later, while the driver loads, would hold the GUI thread: a thread being made waits for
    // the loader's lock.
    shared(SurfaceTiming::afterContext);
}

std::future<OffscreenRenderer::Reply> OffscreenRenderer::render(Request request)
{
    Job job{std::move(request), {}};
    auto future = job.promise.get_future();
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            // Nothing serves it any more: its reply is the failure, at once.
            job.promise.set_value(fail(RenderError{RenderError::Kind::noContext, QStringLiteral("stopped")}));
            if (job.request.finished)
                job.request.finished();
            return future;
        }
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return future;
}

OffscreenRenderer::Statistics OffscreenRenderer::statistics() const
{
    const std::lock_guard lock(m_mutex);
    return m_statistics;
}

void OffscreenRenderer::endWithoutWaiting(std::unique_ptr<OffscreenRenderer> renderer)
{
    if (!renderer)
        return;
    {
        const std::lock_guard lock(renderer->m_mutex);
        renderer->m_stopping = true;
    }
    renderer->m_wake.notify_all();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || renderer->m_ended)
        return; // ended here, at once
    // The thread serves what is queued, lets its context go and ends; the GUI thread looks
    // until it has, then joins it at no cost (with the application at the latest).
    OffscreenRenderer* owned = renderer.release();
    auto* poll = new QTimer(app);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, owned] {
        if (owned->m_ended)
            poll->deleteLater();
    });
    QObject::connect(poll, &QObject::destroyed, [owned] { delete owned; });
    poll->start();
}

void OffscreenRenderer::dropContextForTesting()
{
    const std::lock_guard lock(m_mutex);
    m_dropContext = true;
}

void OffscreenRenderer::run()
{
    // Drawing is background work, but the driver's start (its loading, the context, the
    // programs) runs at this thread's own priority first: lowered, on busy processors it got a
    // few percent of one and took seconds, holding the loader's lock and the display connection
    // all along, and a quit meanwhile waited for it. The thread is lowered once started, with
    // the threads the driver made meanwhile (the software rasteriser's inherit this thread's
    // name or take theirs), so drawing stays below the GUI thread.
    pthread_setname_np(pthread_self(), threadName);
    const std::vector<long> before = BackgroundPriority::processThreads();
    Worker worker;
    if (m_guiAnchor) {
        // The context first, which starts the driver here; then the GUI thread makes the
        // surface, cheaply now.
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(m_format);
        if (createContext(*context))
            worker.context = std::move(context);
        QMetaObject::invokeMethod(
            m_guiAnchor.get(),
            [this] {
                auto surface = std::make_unique<QOffscreenSurface>();
                surface->setFormat(m_format);
                surface->create();
                {
                    const std::lock_guard lock(m_mutex);
                    m_surface = std::move(surface);
                }
                m_wake.notify_all();
            },
            Qt::QueuedConnection);
    }
    QOffscreenSurface* const drawable = surface();
    auto ensureContext = [&]() -> Result<void, RenderError> {
        if (!drawable)
            return fail(RenderError{RenderError::Kind::noContext, {}});
        const bool current = worker.context && worker.context->isValid() && worker.context->makeCurrent(drawable);
        if (current && worker.renderer)
            return {};
        if (!current) {
            worker.drop(drawable);
            auto context = std::make_unique<QOpenGLContext>();
            context->setFormat(m_format);
            if (!createContext(*context) || !context->makeCurrent(drawable))
                return fail(RenderError{RenderError::Kind::noContext, {}});
            worker.context = std::move(context);
        }
        worker.renderer = std::make_unique<SceneRenderer>();
        worker.renderer->setTrianglesPerFlush(m_trianglesPerFlush);
        if (auto ready = worker.renderer->initialize(); !ready) {
            worker.drop(drawable);
            return ready;
        }
        return {};
    };
    auto serve = [&](Request& request) -> Reply {
        // Once the application quits nothing more is drawn: nobody takes the image, and the
        // quit waits for this thread.
        if (request.cancellation.isCancelled() || WorkPools::quitting().isCancelled())
            return fail(RenderError{RenderError::Kind::cancelled, {}});
        if (request.width <= 0 || request.height <= 0 || request.width > 16384 || request.height > 16384
            || !request.pointOfView)
            return fail(RenderError{RenderError::Kind::invalidRequest, {}});
        if (auto ready = ensureContext(); !ready)
            return fail(ready.error());
        // Supersampled only while the doubled image stays within the limit.
        const int factor = request.supersamples && request.samples > 1 && request.width <= 8192 && request.height <= 8192 ? 2 : 1;
        const QSize size(request.width * factor, request.height * factor);
        const int samples = factor > 1 ? 0 : std::max(0, request.samples);
        if (!worker.framebuffer || worker.framebuffer->size() != size || worker.framebuffer->format().samples() != samples) {
            worker.framebuffer.reset();
            QOpenGLFramebufferObjectFormat format;
            format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            format.setSamples(samples);
            format.setInternalTextureFormat(0x8058); // GL_RGBA8
            worker.framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
            if (!worker.framebuffer->isValid()) {
                worker.framebuffer.reset();
                return fail(RenderError{RenderError::Kind::framebufferFailed, {}});
            }
        }
        worker.framebuffer->bind();
        // The scene is this request's own, but its materials may still be shared with a
        // scene a view draws: draw copies.
        const Scene own = SceneHandover::withOwnMaterials(request.scene);
        SceneRenderer::Frame frame;
        frame.pixelSize = size;
        frame.background = request.background;
        frame.clipping = request.clipping;
        frame.cancellation = request.cancellation;
        auto drawn = worker.renderer->render(own, *request.pointOfView, frame);
        if (!drawn) {
            worker.framebuffer->release();
            // A cancelled frame leaves a sound context; any other failure starts over.
            if (!drawn.error().isCancellation())
                worker.drop(drawable);
            return fail(drawn.error());
        }
        QImage image = worker.framebuffer->toImage(true);
        worker.framebuffer->release();
        worker.renderer->collectFinishedFrames(); // read back: the frame is done with the geometry
        {
            const std::lock_guard lock(m_mutex);
            m_statistics.frame = *drawn;
            m_statistics.buffers = worker.renderer->bufferStatistics();
        }
        if (image.isNull())
            return fail(RenderError{RenderError::Kind::framebufferFailed, QStringLiteral("read back")});
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        return factor > 1 ? halved(image) : image;
    };

    // The context and the programs are made at once, while the first scene is still loading.
    (void)ensureContext();
    BackgroundPriority::lowerCurrentThread();
    BackgroundPriority::lowerThreadsMadeSince(before, [](const std::string& name) {
        return name.starts_with(threadName) || name.starts_with("llvmpipe-");
    });
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_dropContext) {
                m_dropContext = false;
                lock.unlock();
                // What a reset leaves: a context that can no longer be made current.
                worker.framebuffer.reset();
                worker.renderer.reset();
                const std::lock_guard lifecycle(contextLifecycle);
                worker.context.reset();
            }
        }
        try {
            Reply reply = serve(job.request);
            if (!reply && reply.error().isCancellation()) {
                const std::lock_guard lock(m_mutex);
                ++m_statistics.cancelledRequests;
            }
            job.promise.set_value(std::move(reply));
        } catch (const std::exception& error) {
            OVRANE_LOG_WARNING("render") << "off-screen render failed:" << error.what();
            job.promise.set_value(fail(RenderError{RenderError::Kind::contextLost, QString::fromUtf8(error.what())}));
        }
        job.request.scene = Scene(); // a large model is freed as soon as its image exists
        job.request.pointOfView.reset();
        if (job.request.finished)
            job.request.finished();
    }
    worker.drop(drawable);
    m_ended = true;
}
