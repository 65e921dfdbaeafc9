#pragma once

#include "Core/Result.h"
#include "Render/RenderError.h"
#include "Render/SceneRenderer.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneColor.h"

#include <QImage>
#include <QSurfaceFormat>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class QOffscreenSurface;

// Draws scenes into images without a window: one thread of its own with its own OpenGL
// context on an off-screen surface, one SceneRenderer (so its programs and GPU buffers are
// made once), a multisampled framebuffer resolved into a QImage. Requests from any thread are
// served strictly one at a time, in the order they arrived. A scene handed over is the
// renderer's alone: it is drawn with copies of its materials, so a request never reads a
// material that a view or another thread may be editing.
//
// The thread makes its context and programs as soon as it starts, so the first request does
// not wait for them. Failures (no context, a context lost and not remade, a framebuffer the driver refuses) end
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
    };
    using Reply = Result<QImage, RenderError>;

    // Must be made on the GUI thread (where the off-screen surface lives). The format asked
    // of the context defaults to OpenGL 3.3 core.
    explicit OffscreenRenderer(const QSurfaceFormat& format = defaultFormat(), std::int64_t trianglesPerFlush = 0);
    // Serves the requests still queued, then stops the thread; on the GUI thread.
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Queues a request; any thread. The image is width × height, ARGB32 (premultiplied).
    std::future<Reply> render(Request request);

    // The process's renderer, made on first use and ended with the application object. The
    // first use belongs on the GUI thread: from another thread it waits for the GUI thread to
    // make it, which must then not itself be waiting for that thread.
    static OffscreenRenderer& shared();

    static QSurfaceFormat defaultFormat();

    // What the last request drawn showed and the GPU buffers of the thread's context after it
    // (meaningful for a renderer that serves one client, as a view's own does).
    struct Statistics {
        SceneRenderer::Statistics frame;
        GpuBufferCache::Statistics buffers;
    };
    Statistics statistics() const;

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

    QSurfaceFormat m_format;
    std::int64_t m_trianglesPerFlush = 0; // see SceneRenderer::setTrianglesPerFlush
    std::unique_ptr<QOffscreenSurface> m_surface;
    mutable std::mutex m_mutex;
    Statistics m_statistics;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_dropContext = false;
    std::thread m_thread;
};
