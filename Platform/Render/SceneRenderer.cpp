/*
 * Draws a scene with OpenGL 3.3 core into whichever framebuffer is bound. initialize must have
 * succeeded, and its context be current, before render is called; releaseResources undoes it.
 * render clears the target, gathers one draw per geometry element, then sends the opaque draws and
 * after them the blended ones, farthest first, through drawOne. That method takes buffers from the
 * GpuBufferCache and a shader variant from program, and counts an element it cannot draw as
 * skipped rather than failing the frame.
 */
#include "Render/SceneRenderer.h"

#include "SceneGraph/SceneVisibleNodes.h"

#include "Logging/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

const char* const vertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_modelView;
uniform mat4 u_projection;
uniform mat3 u_normalMatrix;
uniform float u_viewScale;
uniform float u_depthBias;
out vec3 v_viewPosition;
#ifdef HAS_NORMALS
out vec3 v_normal;
#endif
#ifdef HAS_COLORS
out vec4 v_color;
#endif
void main()
{
    vec4 p = u_modelView * vec4(a_position, 1.0);
    p.xyz *= u_viewScale;
    v_viewPosition = p.xyz;
#ifdef HAS_NORMALS
    v_normal = u_normalMatrix * a_normal;
#endif
#ifdef HAS_COLORS
    v_color = a_color;
#endif
    gl_Position = u_projection * p;
    gl_Position.z -= u_depthBias * gl_Position.w;
}
)";

// Lighting is computed in linear light and converted back, while the unlit path writes the colour
// as given. A face seen head-on, n = (0, 0, 1), gets about 0.2 + 0.26 + 0.18 = 0.64 of its colour;
// one facing straight up gets about 0.84. Back faces seen through a cut take one flat colour and
// return before the lighting.
const char* const fragmentShader = R"(
in vec3 v_viewPosition;
#ifdef HAS_NORMALS
in vec3 v_normal;
#endif
#ifdef HAS_COLORS
in vec4 v_color;
#endif
uniform vec4 u_diffuse;
uniform float u_opacity;
uniform mat4 u_inverseViewTransform;
uniform vec4 u_clipPlane;
uniform vec4 u_backFaceColor;
out vec4 fragColor;
vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toScreen(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
void main()
{
#ifdef HAS_COLORS
    vec4 base = u_diffuse * v_color;
#else
    vec4 base = u_diffuse;
#endif
#ifdef CLIPS
    vec4 world = u_inverseViewTransform * vec4(v_viewPosition, 1.0);
    if (dot(world.xyz, u_clipPlane.xyz) + u_clipPlane.w < 0.0)
        discard;
    if (!gl_FrontFacing) {
        fragColor = vec4(toScreen(u_backFaceColor.rgb), u_backFaceColor.a * u_opacity);
        return;
    }
#endif
#ifdef LIT
#ifdef HAS_NORMALS
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing)
        n = -n;
#else
    // Facing the viewer by construction (screen-space derivatives), whichever the winding.
    vec3 n = normalize(cross(dFdx(v_viewPosition), dFdy(v_viewPosition)));
#endif
    // A key light high above and to the left of the camera, a weaker fill from the right and a
    // little ambient light, all fixed to the view: faces turned different ways read in clearly
    // different shades (the top brightest, the face seen head-on next, the sides darker), and
    // no face is as bright as a white ground.
    const vec3 toKey = normalize(vec3(-0.4, 0.85, 0.35));
    const vec3 toFill = normalize(vec3(0.8, -0.1, 0.59));
    float light = 0.2 + 0.75 * max(dot(n, toKey), 0.0) + 0.3 * max(dot(n, toFill), 0.0);
    vec3 shaded = toLinear(base.rgb) * light;
    fragColor = vec4(toScreen(shaded), base.a * u_opacity);
#else
    fragColor = vec4(base.rgb, base.a * u_opacity);
#endif
}
)";

// A perspective projection matching SceneRay::through, column-major.
void perspective(const SceneCamera& camera, QSize size, float out[16])
{
    const double aspect = double(std::max(size.width(), 1)) / double(std::max(size.height(), 1));
    // The field of view is in degrees and halved here, hence 360: 60 gives tan 30°, about 0.577.
    double tanHalf = std::tan(camera.fieldOfView * std::numbers::pi / 360.0);
    // Written as a negation so that NaN fails it too; the fallback is a field of view of 60
    // degrees.
    if (!(tanHalf > 0) || !std::isfinite(tanHalf))
        tanHalf = std::tan(std::numbers::pi / 6);
    const bool vertical = camera.projectionDirection == SceneCamera::ProjectionDirection::vertical;
    // The angle holds along the chosen direction and the aspect gives the other: at 200 by 100
    // pixels, a vertical 0.577 makes tanX about 1.155.
    const double tanX = vertical ? tanHalf * aspect : tanHalf;
    const double tanY = vertical ? tanHalf : tanHalf / aspect;
    double n = camera.zNear > 0 ? camera.zNear : 0.001;
    // Keeps f above n, so the divisions by f - n below never meet zero.
    double f = camera.zFar > n ? camera.zFar : n * 1000;
    std::fill(out, out + 16, 0.0f);
    out[0] = float(1 / tanX);
    out[5] = float(1 / tanY);
    out[10] = float(-(f + n) / (f - n));
    // Puts -z into w, so that the division by w shrinks what is farther away.
    out[11] = -1;
    out[14] = float(-2 * f * n / (f - n));
}

// Signed volume of the three axes. It is negative when the matrix mirrors: a scale of (-1, 1, 1)
// gives -1.
double determinant3(const SceneMatrix& m)
{
    return SceneVector3::dot(SceneVector3::cross(m.column(0), m.column(1)), m.column(2));
}

// How many vectors can be read without passing the end of the data. Sources of three components
// answer for themselves; four-component ones must be 4-byte floats, and other layouts count as 0,
// which callers treat as no source.
std::int64_t readableVectors(const GeometrySource& s)
{
    if (s.componentsPerVector == 3)
        return s.readablePositionCount().value_or(0);
    if (!s.usesFloatComponents || s.bytesPerComponent != 4 || s.componentsPerVector != 4 || s.dataStride <= 0
        || s.dataOffset < 0 || s.vectorCount <= 0)
        return 0;
    const std::int64_t need = s.dataOffset + 16;
    const std::int64_t size = std::int64_t(s.data.size());
    if (need > size)
        return 0;
    // The last vector needs its 16 bytes but not a whole stride after them. With offset 0, stride
    // 16 and 40 bytes: (40 - 16) / 16 + 1 = 2, since a third would end at 48.
    return std::min(s.vectorCount, (size - need) / s.dataStride + 1);
}

// Where one vertex attribute lies in a GPU buffer, offset and stride in bytes. A buffer of 0 means
// there is none, and drawOne tests normals and colours by it.
struct Attribute {
    unsigned buffer = 0;
    int components = 3;
    int stride = 0;
    std::int64_t offset = 0;
    std::int64_t count = 0;
};

// Tells apart conversions of the same bytes under different layouts. The caller sets the lowest
// bit, so the key is never 0, the one used for unconverted bytes.
std::uint64_t layoutKeyOf(const GeometrySource& s)
{
    return (std::uint64_t(s.dataOffset) << 24) ^ (std::uint64_t(s.dataStride) << 4) ^ std::uint64_t(s.componentsPerVector)
        ^ (std::uint64_t(s.bytesPerComponent) << 60);
}

// The GPU copy of a source: its own bytes when the GPU can read them in place (4-byte floats,
// aligned offset and stride), else a tight copy in single precision.
Attribute attributeOf(GpuBufferCache& cache, const GeometrySource& s)
{
    Attribute a;
    a.count = readableVectors(s);
    // Buffer and count stay 0, so the source is treated as absent.
    if (a.count <= 0)
        return a;
    a.components = s.componentsPerVector;
    const bool inPlace = s.usesFloatComponents && s.bytesPerComponent == 4 && s.dataOffset % 4 == 0
        && s.dataStride % 4 == 0 && s.dataStride <= 2048;
    if (inPlace) {
        // Key 0 whatever the offset and stride: these go to the attribute pointer and do not
        // change the uploaded bytes.
        const auto& entry = cache.buffer(s.data, 0, GL_ARRAY_BUFFER, [](const GeometryBuffer&, GpuBufferCache::Entry&) {
            return GpuBufferCache::Upload::sourceBytes;
        });
        a.buffer = entry.buffer;
        a.stride = int(s.dataStride);
        a.offset = s.dataOffset;
        return a;
    }
    const std::int64_t count = a.count;
    // Declared outside the lambda because the cache is given its address as well: the lambda fills
    // it, and it must still exist when the lambda has returned.
    std::vector<std::byte> converted;
    const auto& entry = cache.buffer(s.data, layoutKeyOf(s) | 1, GL_ARRAY_BUFFER,
                                     [&](const GeometryBuffer&, GpuBufferCache::Entry&) {
                                         // Three floats of 4 bytes for each vector, with no gaps.
                                         converted.resize(std::size_t(count) * 12);
                                         for (std::int64_t j = 0; j < count; ++j) {
                                             const auto p = s.position(j);
                                             std::memcpy(converted.data() + j * 12, p.data(), 12);
                                         }
                                         return GpuBufferCache::Upload::converted;
                                     }, &converted);
    a.buffer = entry.buffer;
    // The copy holds three floats per vector whatever the source had; OpenGL supplies 1 for a
    // fourth one the shader reads.
    a.components = 3;
    a.stride = 12;
    a.offset = 0;
    return a;
}

// What the draw call needs of an element, with the counts for the statistics. Points add to
// neither triangles nor lines.
struct Primitive {
    GLenum mode = GL_TRIANGLES;
    std::int64_t indexCount = 0;
    std::int64_t triangles = 0;
    std::int64_t lines = 0;
};

// Trusts the declared primitive count only as far as the indices reach. None means that there is
// nothing to draw, and drawOne then counts the element as skipped.
std::optional<Primitive> primitiveOf(const GeometryElement& e)
{
    const std::int64_t available = e.availableIndexCount();
    if (available <= 0)
        return std::nullopt;
    Primitive p;
    switch (e.primitiveType) {
    case GeometryElement::PrimitiveType::triangles:
        p.triangles = e.readableTriangleCount().value_or(0);
        p.indexCount = p.triangles * 3;
        break;
    case GeometryElement::PrimitiveType::triangleStrip:
        p.mode = GL_TRIANGLE_STRIP;
        // A strip of n triangles takes n + 2 indices. With 4 declared but only 5 indices
        // available, 5 are drawn and make 3 triangles.
        p.indexCount = std::min(available, e.primitiveCount + 2);
        p.triangles = std::max<std::int64_t>(p.indexCount - 2, 0);
        break;
    case GeometryElement::PrimitiveType::line:
        p.mode = GL_LINES;
        // Whole lines only: 7 indices make at most 3 lines, and the seventh is left out.
        p.lines = std::min(available / 2, e.primitiveCount);
        p.indexCount = p.lines * 2;
        break;
    case GeometryElement::PrimitiveType::point:
        p.mode = GL_POINTS;
        p.indexCount = std::min(available, e.primitiveCount);
        break;
    // The core profile has no polygon mode to draw these with.
    case GeometryElement::PrimitiveType::polygon:
        return std::nullopt;
    }
    if (p.indexCount <= 0)
        return std::nullopt;
    return p;
}

// The highest index of an element, and whether its indices run 0, 1, 2… without a gap.
struct IndexScan {
    std::uint32_t maximum = 0;
    bool sequential = true;
};

// Reads count indices, which the data must hold. 0, 1, 2 stays sequential; 0, 2, 1 does not, and
// has the maximum 2.
template <class Index>
IndexScan scanIndices(const std::byte* data, std::int64_t count)
{
    IndexScan scan;
    for (std::int64_t k = 0; k < count; ++k) {
        Index i;
        // Copied out because the bytes need not be aligned for Index.
        std::memcpy(&i, data + k * std::int64_t(sizeof(Index)), sizeof(Index));
        scan.maximum = std::max<std::uint32_t>(scan.maximum, i);
        scan.sequential = scan.sequential && std::int64_t(i) == k;
    }
    return scan;
}

// Any width other than 1 or 2 is taken as 32 bits, the same choice drawOne makes when it scans the
// indices.
GLenum indexType(int bytesPerIndex)
{
    return bytesPerIndex == 1 ? GL_UNSIGNED_BYTE : bytesPerIndex == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

// Stands in for a missing material. Being static, it outlives the draws that point to it.
const SceneMaterial& defaultMaterial()
{
    static const SceneMaterial material;
    return material;
}

// True for any valid current context; render also checks that it is the one given to initialize.
bool contextIsValid()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context && context->isValid();
}

} // namespace

// One element waiting to be drawn. The pointers are borrowed from the scene, which must therefore
// keep its geometries and materials until render returns.
struct SceneRenderer::Draw {
    const SceneGeometry* geometry;
    int elementIndex;
    const SceneMaterial* material;
    SceneMatrix world;
    float opacity;
    double depth; // distance along the view for sorting the blended draws
};

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer()
{
    // The owner releases with its context current; without it, the GL names are left to the
    // context's own destruction.
}

Result<void, RenderError> SceneRenderer::initialize()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !context->isValid())
        return fail(RenderError{RenderError::Kind::noContext, {}});
    const QSurfaceFormat format = context->format();
    // Versions compare as pairs, major number first: 3.2 is refused, 4.1 accepted.
    if (context->isOpenGLES() || format.version() < qMakePair(3, 3))
        return fail(RenderError{RenderError::Kind::unsupportedVersion,
                                QStringLiteral("%1.%2").arg(format.majorVersion()).arg(format.minorVersion())});
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!gl || !gl->initializeOpenGLFunctions())
        return fail(RenderError{RenderError::Kind::unsupportedVersion, QStringLiteral("3.3 core functions")});
    m_gl = gl;
    // Remembered because a vertex array belongs to one context and is not shared; render refuses
    // to draw in another.
    m_context = context;
    m_buffers = std::make_unique<GpuBufferCache>(gl, m_allowsPinnedMemory && context->hasExtension("GL_AMD_pinned_memory"));
    // The core profile draws nothing without a vertex array bound. One is enough, since drawOne
    // sets its attributes anew for each draw.
    m_gl->glGenVertexArrays(1, &m_vertexArray);
    // Build the commonest program now, so that a driver refusing it fails here.
    if (auto p = program({true, false, false, false}); !p)
        return fail(p.error());
    return {};
}

// Finds the variant for a key, or compiles and keeps it. A failed build is not stored, so the next
// request for that key tries again.
Result<QOpenGLShaderProgram*, RenderError> SceneRenderer::program(const ProgramKey& key)
{
    if (const auto it = m_programs.find(key); it != m_programs.end())
        return it->second.get();
    // GLSL wants #version before everything else, and the defines must come ahead of the code that
    // tests them.
    QByteArray prelude = "#version 330 core\n";
    if (key.lit)
        prelude += "#define LIT\n";
    if (key.hasNormals)
        prelude += "#define HAS_NORMALS\n";
    if (key.hasColors)
        prelude += "#define HAS_COLORS\n";
    if (key.clips)
        prelude += "#define CLIPS\n";
    auto p = std::make_unique<QOpenGLShaderProgram>();
    // Stops at the first step that fails, so the log is about that step.
    if (!p->addShaderFromSourceCode(QOpenGLShader::Vertex, prelude + vertexShader)
        || !p->addShaderFromSourceCode(QOpenGLShader::Fragment, prelude + fragmentShader) || !p->link())
        return fail(RenderError{RenderError::Kind::shaderFailed, p->log()});
    // Taken before the move empties p. The program itself does not move, so the pointer holds
    // until releaseResources clears the table.
    auto* raw = p.get();
    m_programs.emplace(key, std::move(p));
    return raw;
}

void SceneRenderer::collectFinishedFrames()
{
    if (m_buffers && contextIsValid())
        m_buffers->collectFinishedFrames();
}

const GpuBufferCache::Statistics& SceneRenderer::bufferStatistics() const
{
    // Lets a reference be returned even before initialize, when there is no cache.
    static const GpuBufferCache::Statistics none;
    return m_buffers ? m_buffers->statistics() : none;
}

// Calling it twice is harmless, as the first call leaves m_gl null. Without a valid current
// context the cache's release and the vertex array's deletion are skipped, but the members are
// reset all the same, and initialize can be called again.
void SceneRenderer::releaseResources()
{
    if (!m_gl)
        return;
    if (contextIsValid()) {
        // Must come before the reset below, while both the context and the cache are there.
        m_buffers->release();
        m_gl->glDeleteVertexArrays(1, &m_vertexArray);
    }
    m_programs.clear();
    m_buffers.reset();
    m_vertexArray = 0;
    m_gl = nullptr;
    m_context = nullptr;
}

// Draws one frame. The error is cancelled only when drawOne stopped early; the target may then
// hold part of the picture.
Result<SceneRenderer::Statistics, RenderError> SceneRenderer::render(const Scene& scene, const SceneNode& pointOfView,
                                                                     const Frame& frame)
{
    if (!m_gl)
        return fail(RenderError{RenderError::Kind::noContext, {}});
    if (!contextIsValid() || QOpenGLContext::currentContext() != m_context)
        return fail(RenderError{RenderError::Kind::contextLost, {}});
    if (frame.pixelSize.isEmpty())
        return fail(RenderError{RenderError::Kind::invalidRequest, QStringLiteral("empty viewport")});

    // Opens the cache's frame; endFrame below closes it, for a cancelled frame too.
    m_buffers->sweep();
    auto& gl = *m_gl;
    gl.glViewport(0, 0, frame.pixelSize.width(), frame.pixelSize.height());
    gl.glClearColor(frame.background.red, frame.background.green, frame.background.blue, frame.background.alpha);
    // glClear obeys the depth mask: with writing off, the old depths would stay.
    gl.glDepthMask(GL_TRUE);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glBindVertexArray(m_vertexArray);

    const SceneCamera camera = pointOfView.camera() ? *pointOfView.camera() : SceneCamera{};
    float projection[16];
    perspective(camera, frame.pixelSize, projection);
    const SceneMatrix cameraWorld = pointOfView.worldTransform();
    // A camera whose transform cannot be inverted, such as one scaled to zero, falls back to the
    // identity.
    const SceneMatrix view = cameraWorld.inverted().value_or(SceneMatrix::identity());
    // The camera's own transform already leads from view to world, so nothing is inverted twice.
    const SceneMatrix& inverseView = cameraWorld;

    // Gather the draws: hidden subtrees and other categories are left out, opacities multiply.
    std::vector<Draw> opaque, blended;
    SceneVisibleNodes::forEach({scene.rootNode()}, [&](const SceneNode& node, const SceneMatrix& world, double opacity) {
        const auto& geometry = node.geometry();
        if (!geometry || (node.categoryBitMask() & frame.categoryBitMask) == 0)
            return;
        const auto& materials = geometry->materials();
        for (int e = 0; e < int(geometry->elements().size()); ++e) {
            // Materials repeat when there are fewer than elements: with 2 materials, element 3
            // takes 3 % 2 = 1.
            const SceneMaterial* material = materials.empty() ? nullptr : materials[std::size_t(e) % materials.size()].get();
            if (!material)
                material = &defaultMaterial();
            Draw draw{geometry.get(), e, material, world, float(std::min(opacity, 1.0)), 0};
            if (material->diffuse.alpha < 1 || opacity < 1) {
                // The view looks along negative z, so a node at z = -5 gets depth 5. Column 3 is
                // the node's origin: all elements of one node share a depth.
                draw.depth = -view.transformPoint(world.column(3)).z;
                blended.push_back(draw);
            } else {
                opaque.push_back(draw);
            }
        }
    });

    Statistics statistics;
    // Turns false only on cancellation, which the end of the method relies on.
    bool drawn = true;
    gl.glDisable(GL_BLEND);
    for (const Draw& draw : opaque)
        if (!(drawn = drawOne(draw, view, inverseView, projection, frame, statistics)))
            break;
    if (drawn && !blended.empty()) {
        // Farthest first, as each layer mixes with what is already behind it. The sort is stable,
        // so elements at equal depth keep the order they were gathered in.
        std::stable_sort(blended.begin(), blended.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
        gl.glEnable(GL_BLEND);
        // Alpha has factors of its own so that coverage adds up: 0.5 over an empty ground gives
        // 0.5, where the colour factors would give 0.25.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended pieces are still hidden by opaque ones, but write no depth that would hide
        // another blended piece.
        gl.glDepthMask(GL_FALSE);
        for (const Draw& draw : blended)
            if (!(drawn = drawOne(draw, view, inverseView, projection, frame, statistics)))
                break;
        gl.glDepthMask(GL_TRUE);
        gl.glDisable(GL_BLEND);
    }
    gl.glBindVertexArray(0);
    gl.glDisable(GL_CULL_FACE);
    m_buffers->endFrame();
    // Checked before cancellation, so a lost context is reported as such even if the frame was
    // also cancelled.
    if (!contextIsValid())
        return fail(RenderError{RenderError::Kind::contextLost, {}});
    if (!drawn)
        return fail(RenderError{RenderError::Kind::cancelled, {}});
    return statistics;
}

// Draws one element, in this order: buffers, checks, program, uniforms, attributes, then the draw
// calls. False means cancelled and ends the frame; an element that cannot be drawn adds to
// skippedElements and returns true, so the others still appear.
bool SceneRenderer::drawOne(const Draw& draw, const SceneMatrix& view, const SceneMatrix& inverseView,
                            const float* projection, const Frame& frame, Statistics& statistics)
{
    if (frame.cancellation.isCancelled())
        return false;
    auto& gl = *m_gl;
    const SceneGeometry& geometry = *draw.geometry;
    const GeometryElement& element = geometry.elements()[std::size_t(draw.elementIndex)];
    const GeometrySource* vertexSource = geometry.vertexSource();
    const auto primitive = primitiveOf(element);
    if (!vertexSource || !primitive) {
        ++statistics.skippedElements;
        return true;
    }
    const Attribute positions = attributeOf(*m_buffers, *vertexSource);
    if (positions.count <= 0 || positions.components != 3) {
        ++statistics.skippedElements;
        return true;
    }
    const std::int64_t indexCount = primitive->indexCount;
    const int width = element.bytesPerIndex;
    // A sequential element (indices 0, 1, 2… without bytes) is drawn as arrays; so are index
    // bytes found to be 0, 1, 2… (nothing is uploaded for them).
    std::int64_t maximumIndex = indexCount - 1;
    bool drawsArrays = true;
    unsigned indexBuffer = 0;
    if (!element.sequential) {
        // The number of indices is part of the key because the scan's findings hold for that many
        // only. They are stored in the entry and read back from it below.
        const auto& entry = m_buffers->buffer(element.data, std::uint64_t(indexCount) | (std::uint64_t(1) << 63), GL_ELEMENT_ARRAY_BUFFER,
                                              [&](const GeometryBuffer& bytes, GpuBufferCache::Entry& made) {
                                                  const IndexScan scan = width == 1 ? scanIndices<std::uint8_t>(bytes.data(), indexCount)
                                                      : width == 2 ? scanIndices<std::uint16_t>(bytes.data(), indexCount)
                                                                   : scanIndices<std::uint32_t>(bytes.data(), indexCount);
                                                  made.maximumIndex = scan.maximum;
                                                  made.sequential = scan.sequential;
                                                  return scan.sequential ? GpuBufferCache::Upload::nothing
                                                                         : GpuBufferCache::Upload::sourceBytes;
                                              });
        maximumIndex = entry.maximumIndex;
        drawsArrays = entry.sequential;
        indexBuffer = entry.buffer;
    }
    // Indices count from 0: with 8 positions, a maximum of 7 passes and 8 does not.
    if (maximumIndex >= positions.count) {
        ++statistics.skippedElements; // an index past the vertices: never let the GPU read it
        return true;
    }

    const SceneMaterial& material = *draw.material;
    const bool surfaces = primitive->mode == GL_TRIANGLES || primitive->mode == GL_TRIANGLE_STRIP;
    const bool lit = surfaces && material.lightingModel != SceneMaterial::LightingModel::constant;

    Attribute normals;
    if (lit) {
        const auto sources = geometry.sources(GeometrySource::Semantic::normal);
        if (!sources.empty()) {
            normals = attributeOf(*m_buffers, *sources.front());
            // The maximum index was checked against the positions alone, so a shorter source could
            // be read past its end. Without normals the shader derives flat ones from the screen.
            if (normals.count < positions.count || normals.components != 3)
                normals = {};
        }
    }
    Attribute colors;
    if (const auto sources = geometry.sources(GeometrySource::Semantic::color); !sources.empty()) {
        colors = attributeOf(*m_buffers, *sources.front());
        // Same rule as for the normals, but three or four components are both accepted.
        if (colors.count < positions.count)
            colors = {};
    }

    const SceneRenderer::Clipping& clip = frame.clipping;
    // Normals count only when lit, so an unlit draw does not ask for a variant with normals it
    // would not use.
    auto programResult = program({lit, lit && normals.buffer != 0, colors.buffer != 0, clip.isEnabled});
    if (!programResult) {
        OVRANE_LOG_WARNING("render") << "program failed:" << programResult.error().detail;
        ++statistics.skippedElements;
        return true;
    }
    QOpenGLShaderProgram* p = *programResult;
    p->bind();

    const SceneMatrix modelView = view * draw.world;
    // QMatrix4x4 reads its array row by row, while these run column by column, so the result has
    // to be turned back.
    p->setUniformValue("u_projection", QMatrix4x4(projection).transposed());
    p->setUniformValue("u_modelView", QMatrix4x4(modelView.values.data()).transposed());
    {
        // Normals take the inverse transpose to stay perpendicular under uneven scaling: when x is
        // stretched by 2, the x of a normal is halved. A matrix without an inverse, such as a
        // flattened one, uses the identity.
        const SceneMatrix inverse = modelView.inverted().value_or(SceneMatrix::identity());
        float normal[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                normal[c * 3 + r] = inverse.at(c, r); // transpose of the inverse
        gl.glUniformMatrix3fv(p->uniformLocation("u_normalMatrix"), 1, GL_FALSE, normal);
    }
    p->setUniformValue("u_viewScale", material.viewScale);
    // Lines and points lying on a surface are drawn a hair in front of it, so that an edge or
    // a measured segment never flickers in and out of the surface it follows.
    p->setUniformValue("u_depthBias", surfaces ? 0.0f : 2e-5f);
    // A lit surface whose file gave no colour (nor colours per vertex) takes the model tone.
    const SceneColor diffuse = lit && !colors.buffer && material.diffuse == SceneColor{} ? modelTone : material.diffuse;
    p->setUniformValue("u_diffuse", diffuse.red, diffuse.green, diffuse.blue, diffuse.alpha);
    p->setUniformValue("u_opacity", draw.opacity);
    // Only the variant compiled with CLIPS reads these three uniforms.
    if (clip.isEnabled) {
        p->setUniformValue("u_inverseViewTransform", QMatrix4x4(inverseView.values.data()).transposed());
        p->setUniformValue("u_clipPlane", float(clip.plane.a), float(clip.plane.b), float(clip.plane.c),
                           float(clip.plane.d));
        p->setUniformValue("u_backFaceColor", clip.backFaceColor.red, clip.backFaceColor.green,
                           clip.backFaceColor.blue, clip.backFaceColor.alpha);
    }

    // glVertexAttribPointer records the buffer bound at that moment, so each source is bound just
    // before its pointer is set. With a buffer bound, the pointer argument is a byte offset.
    gl.glBindBuffer(GL_ARRAY_BUFFER, positions.buffer);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, positions.stride, reinterpret_cast<const void*>(positions.offset));
    if (normals.buffer) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, normals.buffer);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, normals.stride, reinterpret_cast<const void*>(normals.offset));
    } else {
        // The vertex array is shared by all draws: left enabled, the attribute would still read
        // the buffer of an earlier one.
        gl.glDisableVertexAttribArray(1);
    }
    if (colors.buffer) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, colors.buffer);
        gl.glEnableVertexAttribArray(2);
        gl.glVertexAttribPointer(2, colors.components, GL_FLOAT, GL_FALSE, colors.stride,
                                 reinterpret_cast<const void*>(colors.offset));
    } else {
        gl.glDisableVertexAttribArray(2);
    }

    // A cut model shows its inside: the back faces seen through the cut are drawn too.
    if (material.isDoubleSided || clip.isEnabled || !surfaces) {
        gl.glDisable(GL_CULL_FACE);
    } else {
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
    }
    // A mirroring transform reverses the winding on screen; without the switch, culling would
    // remove the front faces and keep the back ones.
    gl.glFrontFace(determinant3(draw.world) < 0 ? GL_CW : GL_CCW);

    if (!drawsArrays)
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // Runs of whole primitives (a strip is never cut).
    const std::int64_t perPrimitive = primitive->mode == GL_TRIANGLES ? 3 : primitive->mode == GL_LINES ? 2 : 1;
    // Counted in indices: a setting of 1000 gives runs of 3000 for triangles, so 7000 indices go
    // as 3000, 3000 and 1000. A setting of 0 sends everything in one call.
    const std::int64_t run = m_trianglesPerFlush > 0 && primitive->mode != GL_TRIANGLE_STRIP ? m_trianglesPerFlush * perPrimitive
                                                                                           : indexCount;
    for (std::int64_t first = 0; first < indexCount; first += run) {
        const auto count = GLsizei(std::min(run, indexCount - first));
        if (drawsArrays)
            gl.glDrawArrays(primitive->mode, GLint(first), count);
        else
            gl.glDrawElements(primitive->mode, count, indexType(width),
                              reinterpret_cast<const void*>(first * std::int64_t(width)));
        // Between runs the work so far is handed to the driver and cancellation is looked at
        // again, so one huge element cannot hold up a cancelled frame until its end.
        if (run < indexCount) {
            gl.glFlush();
            if (frame.cancellation.isCancelled())
                return false;
        }
    }
    // Reached only when the whole element was sent. It counts as one draw call however many runs
    // it took.
    ++statistics.drawCalls;
    statistics.triangles += primitive->triangles;
    statistics.lines += primitive->lines;
    return true;
}
