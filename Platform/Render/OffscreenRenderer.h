#pragma once

#include "Core/Result.h"
#include "Render/RenderError.h"
#include "Render/SceneRenderer.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneColor.h"

#include <QImage>
#include <QSurfaceFormat>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QOffscreenSurface;

// Draws scenes into images without a window: one thread of its own with its own OpenGL
// context on an off-screen surface, one SceneRenderer (so its programs and GPU buffers are
// made once), a multisampled framebuffer resolved into a QImage. Requests from any thread are
// served strictly one at a time, in the order they arrived. A scene handed over is the
// renderer's alone: it is drawn with copies of its materials, so a request never reads a
// material that a view or another thread may be editing.
//
// The thread makes its context and programs as soon as it starts, so the first request does
// not wait for them, at its own priority; it draws lowered afterwards, and draws nothing once
// the application quits (WorkPools::quitting). A request carries its own cut and its own cancellation token, which the
// drawing itself looks at. Failures (no context, a context lost and not remade, a framebuffer the driver refuses) end
// the request in a RenderError; the next request tries again with a new context.
class OffscreenRenderer {
public:
    struct Request {
        Scene scene;
        // The camera node; it need not be part of the scene's tree.
        std::shared_ptr<SceneNode> pointOfView;
        int width = 320;
        int height = 320;
        int samples = 4;
        SceneColor background{0, 0, 0, 0}; // transparent
        // Called on the renderer's thread once the reply is ready (a client that must not
        // poll its future posts itself a notice from here).
        std::function<void()> finished = {};
        // The cut of this drawing (none by default): an option of the request, so it never
        // reaches another drawing of the same scene.
        SceneRenderer::Clipping clipping = {};
        // A request cancelled while queued is never drawn; one cancelled while drawn stops
        // between two flushed runs. Either ends in a cancellation error.
        CancellationToken cancellation = {};
        // With samples above 1: draws at twice the size without multisampling and averages each
        // 2 × 2 block (four samples a pixel, as 4× multisampling gives on edges, shading
        // included). A one-off image in a fresh process then spares the driver the multisample
        // resolve, which a software rasteriser prepares once per process at the cost of tens of
        // milliseconds; a view drawing frame after frame keeps multisampling.
        bool supersamples = false;
    };
    using Reply = Result<QImage, RenderError>;

    // When the off-screen surface is made. It belongs to the GUI thread; the first OpenGL use
    // of the process also starts the driver (for a software rasteriser, a tenth of a second).
    enum class SurfaceTiming {
        // At once, in the constructor: the renderer may be waited for from the GUI thread.
        atOnce,
        // Once the thread has made its context (the driver started there), by the GUI thread
        // when its event loop next turns: the GUI thread never starts the driver, but must not
        // wait for this renderer's first reply.
        afterContext,
    };

    // Must be made on the GUI thread (where the off-screen surface lives). The format asked
    // of the context defaults to OpenGL 3.3 core.
    explicit OffscreenRenderer(const QSurfaceFormat& format = defaultFormat(), std::int64_t trianglesPerFlush = 0,
                               SurfaceTiming surfaceTiming = SurfaceTiming::atOnce);
    // Serves the requests still queued, then stops the thread; on the GUI thread.
    ~OffscreenRenderer();
    // The same, the renderer staying: requests made from then on get a failed reply at once
    // (noContext), never a broken promise. On the GUI thread.
    void stop();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Queues a request; any thread. The image is width × height, ARGB32 (premultiplied).
    std::future<Reply> render(Request request);

    // The process's renderer, made on first use and stopped with the application object
    // (it stays, answering every later request with a failure). The
    // first use belongs on the GUI thread: from another thread it waits for the GUI thread to
    // make it, which must then not itself be waiting for that thread. The first use also says
    // when its surface is made.
    static OffscreenRenderer& shared(SurfaceTiming surfaceTiming = SurfaceTiming::atOnce);

    static QSurfaceFormat defaultFormat();

    // Starts the OpenGL driver once per process on the shared renderer's thread (made now,
    // on the GUI thread, its surface made after its context): its start-up holds the display
    // connection and the loader's lock for a tenth of a second or more, which then stalls every
    // thread that talks to the display or makes a thread, the GUI thread included. Called
    // while the application is idle, it spares the first view or image made later.
    static void startDriverInBackground();

    // What the last request drawn showed and the GPU buffers of the thread's context after it
    // (meaningful for a renderer that serves one client, as a view's own does).
    struct Statistics {
        SceneRenderer::Statistics frame;
        GpuBufferCache::Statistics buffers;
        // Every request that ended cancelled, since the renderer was made (queued or drawing).
        std::int64_t cancelledRequests = 0;
    };
    Statistics statistics() const;

    // Ends a renderer without waiting on the GUI thread: its thread serves what is queued, lets
    // its context go and ends, and the renderer is deleted on the GUI thread afterwards (with
    // the application at the latest). On the GUI thread.
    static void endWithoutWaiting(std::unique_ptr<OffscreenRenderer> renderer);

    // Drops the context as a driver reset would; the next request must make a new one.
    // For tests of the recovery.
    void dropContextForTesting();

private:
    struct Job {
        Request request;
        std::promise<Reply> promise;
    };
    struct Worker;

    void run();
    // The surface, waited for when it comes after the context; null when the renderer stops
    // first.
    QOffscreenSurface* surface();

    QSurfaceFormat m_format;
    std::int64_t m_trianglesPerFlush = 0; // see SceneRenderer::setTrianglesPerFlush
    std::unique_ptr<QObject> m_guiAnchor; // receives the request for a late surface on the GUI thread
    std::unique_ptr<QOffscreenSurface> m_surface;
    mutable std::mutex m_mutex;
    Statistics m_statistics;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_ended{false}; // the thread is done, its context gone
    bool m_dropContext = false;
    std::thread m_thread;
};
