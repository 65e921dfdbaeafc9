#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Render/GpuBufferCache.h"
#include "Render/RenderError.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SceneColor.h"
#include "SceneGraph/ScenePlane.h"

#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;

// Draws a scene graph into the current OpenGL 3.3 core context, seen from a node carrying a
// camera. One renderer belongs to one context (it keeps that context's programs and GPU
// buffers) and is used on its thread only.
//
// What it draws: every node that is not hidden (nor below a hidden node) and whose category
// bit mask shares a bit with the frame's mask; each element of its geometry with material
// i modulo the number of materials (a white Blinn material when there is none). Triangles,
// strips, lines and points are drawn; polygons are not (loaders triangulate them). Lighting:
// the scene graph has no lights, so every lit material gets the default lighting, a headlight
// from the camera plus an ambient term; the constant model is unlit. Materials that are not
// double-sided cull back faces. Lines and points get a small depth bias towards the camera,
// so that lines lying on a surface are not lost in it. A material colour or node opacity below 1 is drawn after the
// opaque geometry, blended, without writing depth. Geometry without normals is shaded flat
// from the screen-space derivatives of its positions. Elements indexing beyond their
// vertex source, or with a layout the GPU cannot read, are skipped, never read out of bounds.
//
// A material whose view scale is below 1 has its vertices pulled towards the camera (lines drawn
// over a surface win the depth test). The clip plane is an option of the frame, never of a
// material: what one drawing cuts reaches no other drawing of the same scene. Programs are
// cached per lighting, vertex layout and clipping: a handful per context.
class SceneRenderer {
public:
    // The colour a lit surface is drawn in when its file gives it none (the material's default
    // white): a mid-tone blue-grey that stands apart from a white, light-grey or dark ground.
    static constexpr SceneColor modelTone{0.56f, 0.65f, 0.74f, 1};

    // The cut of one frame. While on, everything the frame draws loses what lies on the
    // removed side of the plane (a·x + b·y + c·z + d < 0, world coordinates); surfaces are then
    // drawn double-sided and a back face seen through the cut is painted in backFaceColor
    // (linear light), so the inside of a closed model reads as solid.
    struct Clipping {
        bool isEnabled = false;
        ScenePlane plane;
        SceneColor backFaceColor{1, 0, 0, 1};

        friend bool operator==(const Clipping&, const Clipping&) = default;
    };
    struct Frame {
        QSize pixelSize;                    // the viewport, in device pixels
        SceneColor background{1, 1, 1, 1}; // cleared to this (alpha 0 for a transparent image)
        std::uint32_t categoryBitMask = ~std::uint32_t(0);
        Clipping clipping;
        // Looked at before each draw and between flushed runs: once cancelled, the frame
        // stops and ends in a cancellation (what was drawn so far is left in the framebuffer).
        CancellationToken cancellation;
    };
    struct Statistics {
        int drawCalls = 0;
        std::int64_t triangles = 0;
        std::int64_t lines = 0;
        int skippedElements = 0;
    };

    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Binds the renderer to the current context: fails when there is none, when it offers
    // less than OpenGL 3.3 core, or when a program cannot be built.
    Result<void, RenderError> initialize();
    bool isInitialized() const { return m_gl != nullptr; }

    // Draws one frame into the bound framebuffer. A point of view without a camera is drawn
    // with a default camera. Fails (drawing nothing) when the context was lost, and with a
    // cancellation when the frame's token is cancelled before it is done.
    Result<Statistics, RenderError> render(const Scene& scene, const SceneNode& pointOfView, const Frame& frame);

    // Whether page-aligned geometry bytes may be read by the GPU in place where the context
    // can (on by default); set before initialize().
    void setAllowsPinnedMemory(bool allows) { m_allowsPinnedMemory = allows; }
    // Large draws are cut into runs of this many triangles (or lines), the context flushed
    // after each (0: never cut). A software rasteriser shares one rasteriser among the
    // process's contexts: short runs let another context (the windows') take its turn between
    // them instead of waiting for a whole model.
    void setTrianglesPerFlush(std::int64_t count) { m_trianglesPerFlush = count; }

    // Lets go of the geometry kept for frames that have finished drawing (after a read-back,
    // every frame has): a scene dropped by its owner is then freed at once.
    void collectFinishedFrames();

    // The GPU buffers of this context (uploads are counted there).
    const GpuBufferCache::Statistics& bufferStatistics() const;

    // Frees every GPU object; the context must be current. Done before the context goes.
    void releaseResources();

private:
    struct Draw;
    struct ProgramKey {
        bool lit;
        bool hasNormals;
        bool hasColors;
        bool clips;
        friend bool operator<(const ProgramKey& a, const ProgramKey& b)
        {
            return std::tie(a.lit, a.hasNormals, a.hasColors, a.clips) < std::tie(b.lit, b.hasNormals, b.hasColors, b.clips);
        }
    };

    Result<QOpenGLShaderProgram*, RenderError> program(const ProgramKey& key);
    // False when the frame was cancelled meanwhile.
    bool drawOne(const Draw& draw, const SceneMatrix& view, const SceneMatrix& inverseView, const float* projection,
                 const Frame& frame, Statistics& statistics);

    QOpenGLFunctions_3_3_Core* m_gl = nullptr;
    void* m_context = nullptr; // the context the renderer was initialised in (identity only)
    std::unique_ptr<GpuBufferCache> m_buffers;
    std::map<ProgramKey, std::unique_ptr<QOpenGLShaderProgram>> m_programs;
    unsigned m_vertexArray = 0;
    bool m_allowsPinnedMemory = true;
    std::int64_t m_trianglesPerFlush = 0;
};
