/*
 * Checks the import of 3D models through a separate worker process, at three depths. The byte
 * protocol is encoded and decoded in memory, with no process at all; the handling of the process
 * is tried against a double, which is told how to behave by the content of the model file; and the
 * real worker reads real model files. ImportWorker::importFile goes straight to a worker, while
 * ModelImporter::importFile first makes its own checks on the file, so the choice between them
 * decides which layer a test reaches.
 */
#include "ModelIO/ImportWorker.h"
#include "ModelIO/ImportWorkerProtocol.h"
#include "ModelIO/ModelImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The path is pasted together at compile time, so the build has to define OVRANE_TEST_PROGRAM_DIR
// as a string literal.
const QString workerDouble = QStringLiteral(OVRANE_TEST_PROGRAM_DIR "/ImportWorkerDouble");

// Opening for writing truncates, so a loop can reuse one name for its cases. The file is closed,
// and so flushed, when the function returns, which must happen before another process opens the
// path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

std::vector<std::byte> encode(const ModelAsset& asset)
{
    std::vector<std::byte> bytes;
    // The writer hands over its output in parts; they are joined in the order they come, and each
    // is reported as accepted.
    EXPECT_TRUE(ImportWorkerProtocol::writeAsset(asset, [&](std::span<const std::byte> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        return true;
    }));
    return bytes;
}

Result<ModelAsset, ModelIOError> decode(std::span<const std::byte> bytes, const ImportWorkerProtocol::Limits& limits)
{
    // The reader asks for exact amounts and the span shrinks by what it took. Asking for more than
    // is left copies nothing and fails, which is how a reply cut short looks to the protocol. Only
    // the local copy of the span moves, so the caller can decode the same bytes again.
    return ImportWorkerProtocol::read(
        [&](std::span<std::byte> out) {
            if (out.size() > bytes.size())
                return false;
            std::memcpy(out.data(), bytes.data(), out.size());
            bytes = bytes.subspan(out.size());
            return true;
        },
        limits, {});
}

// Bounds far above what the sample asset needs; tests that want a bound to bite copy this and
// lower one field.
const ImportWorkerProtocol::Limits roomy = ImportWorkerProtocol::limits(1000, 1 << 20);

// Flattens the vertices to x, y, z in a row, so four vertices give twelve numbers. The geometry
// must have a vertex source; one whose count cannot be read gives an empty list.
std::vector<float> positions(const SceneGeometry& geometry)
{
    std::vector<float> xyz;
    const GeometrySource& source = *geometry.vertexSource();
    for (std::int64_t j = 0; j < source.readablePositionCount().value_or(0); ++j)
        for (float c : source.position(j))
            xyz.push_back(c);
    return xyz;
}

std::vector<std::uint32_t> indices(const GeometryElement& element)
{
    std::vector<std::uint32_t> result;
    // The number of indices comes from the size of the data, not from the primitive count: 8 bytes
    // at 4 bytes per index are read for k = 0 and 1.
    for (std::int64_t k = 0; k * element.bytesPerIndex < std::int64_t(element.data.size()); ++k)
        result.push_back(element.index(k));
    return result;
}

// A root with two named children sharing one geometry (normals, two triangle elements of two
// materials, one point element) and a grandchild of its own geometry.
ModelAsset sampleAsset()
{
    auto red = std::make_shared<SceneMaterial>();
    red->diffuse = {1, 0, 0, 1};
    auto blue = std::make_shared<SceneMaterial>();
    blue->diffuse = {0, 0, 1, 0.5f};
    std::vector<GeometrySource> sources;
    // The corners of a unit square, which the triangles 0 1 2 and 0 2 3 cover together.
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::normal, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    std::vector<GeometryElement> elements;
    elements.push_back(GeometryElement::makeTriangles({0, 1, 2}));
    elements.push_back(GeometryElement::makeTriangles({0, 2, 3}));
    // The two point indices are out of order, so a decoder that sorted or renumbered them would be
    // noticed.
    elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::point,
                                             GeometryBuffer::adopt(std::vector<std::uint32_t>{3, 1}), 2, 4));
    // The same material stands first and third. The pair must come back as one object, which a
    // copy with equal colours would not satisfy.
    auto shared = std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::vector{red, blue, red});
    auto own = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::vector<float>{5, 5, 5, 6, 5, 5, 5, 6, 5}),
                                   GeometryElement::makeTriangles({2, 1, 0}));
    // The triangle count is not filled in here, so the one expected after decoding has to be
    // counted from the tree.
    ModelAsset asset;
    asset.root = SceneNode::make();
    auto a = SceneNode::make(shared);
    a->setName(QStringLiteral("pièce A"));
    a->setTransform(SceneMatrix::translation({1, 2, 3}));
    auto b = SceneNode::make(shared);
    b->setName(QString());
    auto c = SceneNode::make(own);
    a->addChild(c);
    asset.root->addChild(a);
    asset.root->addChild(b);
    return asset;
}

} // namespace

TEST(ImportWorkerProtocol, ReplyKeepsTreeNamesTransformsSharedGeometryAndMaterials)
{
    const auto decoded = decode(encode(sampleAsset()), roomy);
    ASSERT_TRUE(decoded);
    const SceneNode& root = *decoded->root;
    EXPECT_FALSE(root.name());
    ASSERT_EQ(root.children().size(), 2u);
    const SceneNode& a = *root.children()[0];
    const SceneNode& b = *root.children()[1];
    EXPECT_EQ(a.name(), QStringLiteral("pièce A"));
    EXPECT_EQ(b.name(), QString()); // named, with an empty name: not the same as none
    EXPECT_EQ(a.transform(), SceneMatrix::translation({1, 2, 3}));
    // Compares the objects, not their contents: a geometry used by two nodes must still be shared
    // after decoding.
    EXPECT_EQ(a.geometry(), b.geometry());
    ASSERT_EQ(a.children().size(), 1u);
    // Counted per instance: two triangles for each of the two nodes sharing a geometry, one for
    // the grandchild, and none for the point element.
    EXPECT_EQ(decoded->triangleCount, 2 + 2 + 1);

    const SceneGeometry& shared = *a.geometry();
    EXPECT_EQ(positions(shared), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(shared.sources(GeometrySource::Semantic::normal).size(), 1u);
    ASSERT_EQ(shared.elements().size(), 3u);
    EXPECT_EQ(indices(shared.elements()[1]), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(shared.elements()[2].primitiveType, GeometryElement::PrimitiveType::point);
    EXPECT_EQ(indices(shared.elements()[2]), (std::vector<std::uint32_t>{3, 1}));
    ASSERT_EQ(shared.materials().size(), 3u);
    EXPECT_EQ(shared.materials()[0], shared.materials()[2]);
    EXPECT_EQ(shared.materials()[1]->diffuse, (SceneColor{0, 0, 1, 0.5f}));
    EXPECT_EQ(positions(*a.children()[0]->geometry()), (std::vector<float>{5, 5, 5, 6, 5, 5, 5, 6, 5}));
}

TEST(ImportWorkerProtocol, CutLengthenedOrAlteredRepliesAreRefused)
{
    const auto bytes = encode(sampleAsset());
    // Tries each proper prefix, the empty one included, so there is no place where a cut passes
    // for the end of a reply.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const auto cut = decode(std::span(bytes).first(size), roomy);
        ASSERT_FALSE(cut) << size;
        EXPECT_EQ(cut.error().kind, ModelIOError::Kind::unreadable) << size;
    }
    auto longer = bytes;
    // The reply before the extra byte is whole, so the protocol can only notice it by asking for
    // more once it has all it needs.
    longer.push_back(std::byte(0));
    EXPECT_FALSE(decode(longer, roomy));

    // Any byte changed: a refusal or a well-formed asset, never a crash or an index outside
    // the vertices (the sanitizers watch the rest).
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto changed = bytes;
        // Flips the highest and the lowest bit, so 0x00 becomes 0x81 and 0x01 becomes 0x80: small
        // counts turn large and indices move by one.
        changed[at] ^= std::byte(0x81);
        const auto decoded = decode(changed, roomy);
        // A changed byte may well decode, for instance inside a coordinate. Then the indices have
        // to be checked, since a bad one would be used later to reach into the vertices.
        if (!decoded)
            continue;
        decoded->root->forEachDescendant([](const SceneNode& node, int) {
            if (const auto& geometry = node.geometry()) {
                for (const auto& element : geometry->elements())
                    for (std::uint32_t index : indices(element))
                        EXPECT_LT(index, geometry->vertexSource()->readablePositionCount().value_or(0));
            }
            return true;
        });
    }
}

TEST(ImportWorkerProtocol, BoundsAndErrors)
{
    const auto bytes = encode(sampleAsset());
    auto tight = roomy;
    tight.maximumTriangleCount = 4; // five triangles, every instance counted
    EXPECT_EQ(decode(bytes, tight).error().kind, ModelIOError::Kind::tooLarge);
    tight = roomy;
    tight.maximumVertexCount = 6; // four and three
    // Seven vertices against six allowed. Too many vertices count as an unreadable reply, while
    // too many triangles are reported as too large.
    EXPECT_EQ(decode(bytes, tight).error().kind, ModelIOError::Kind::unreadable);

    std::vector<std::byte> error;
    // An error travels in the same stream as an asset, so the one decode function has to tell them
    // apart and give back the kind that was written.
    ImportWorkerProtocol::writeError({ModelIOError::Kind::unsupportedFormat, {}, {}}, [&](std::span<const std::byte> part) {
        error.insert(error.end(), part.begin(), part.end());
        return true;
    });
    EXPECT_EQ(decode(error, roomy).error().kind, ModelIOError::Kind::unsupportedFormat);
}

// The worker is a real process: a double of it stands for each way a worker can go wrong, and
// the test process goes on after each.
TEST(ImportWorker, EveryMisbehaviourEndsInItsError)
{
    // One behaviour of the double, the triangle limit it runs under, and the three things a caller
    // can see of the result.
    struct Case {
        const char* behaviour;
        std::int64_t maximumTriangles;
        ModelIOError::Kind kind;
        ReaderFailure failure;
        const char* text;
    };
    // Most rows share the kind unreadable, so the failure field is what separates a timeout, a
    // dead process and a bad reply. The last row is a correct reply of two triangles under a limit
    // of one.
    const Case cases[] = {
        {"hang", 100, ModelIOError::Kind::unreadable, ReaderFailure::timeLimit, "la lecture a pris trop de temps"},
        {"crash", 100, ModelIOError::Kind::unreadable, ReaderFailure::stopped, "le lecteur s'est arrêté"},
        {"garbage", 100, ModelIOError::Kind::unreadable, ReaderFailure::none, "ne peut pas être lu."},
        {"silent", 100, ModelIOError::Kind::unreadable, ReaderFailure::none, "ne peut pas être lu."},
        {"huge-count", 100, ModelIOError::Kind::unreadable, ReaderFailure::none, "ne peut pas être lu."},
        {"bad-index", 100, ModelIOError::Kind::unreadable, ReaderFailure::none, "ne peut pas être lu."},
        {"two-triangles", 1, ModelIOError::Kind::tooLarge, ReaderFailure::none, "trop lourd"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        ModelImporter::Options options;
        options.workerProgram = workerDouble;
        options.maximumTriangleCount = c.maximumTriangles;
        const bool hangs = std::strcmp(c.behaviour, "hang") == 0;
        // Only the hanging worker is meant to reach its limit, so it gets a short one. The others
        // get 20 seconds, so that a slow machine is not mistaken for a timeout, and must still end
        // within 10.
        options.timeLimit = hangs ? 300ms : 20s;
        const auto started = std::chrono::steady_clock::now();
        const auto result = ImportWorker::importFile(write(dir, QStringLiteral("model.obj"), c.behaviour), options);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(result) << c.behaviour;
        EXPECT_EQ(result.error().kind, c.kind) << c.behaviour;
        EXPECT_EQ(result.error().failure, c.failure) << c.behaviour;
        EXPECT_TRUE(result.error().description().contains(QString::fromUtf8(c.text))) << c.behaviour;
        // A reply that goes wrong is not waited on until the time limit.
        EXPECT_LT(elapsed, hangs ? 5s : 10s) << c.behaviour;
    }

    ModelImporter::Options options;
    options.workerProgram = workerDouble;
    // The same reply under the default limit is accepted, which shows that the refusal in the
    // table came from the limit of one triangle.
    const auto two = ImportWorker::importFile(write(dir, QStringLiteral("model.obj"), "two-triangles"), options);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->triangleCount, 2);
    // The request is sent once: a worker quick enough to answer and end before a second copy
    // arrived made that copy fail, and the file was told to have no reader.
    const auto once = ImportWorker::importFile(write(dir, QStringLiteral("once.obj"), "one-request"), options);
    ASSERT_TRUE(once) << once.error().description().toStdString();
    EXPECT_EQ(once->triangleCount, 2);
}

TEST(ImportWorker, MissingOrUnstartableWorkerIsAnErrorNotAFallback)
{
    QTemporaryDir dir;
    // The model is a valid triangle: if the library were used in this process when the worker
    // fails to start, the import would succeed and the test would notice.
    const QString model = write(dir, QStringLiteral("cube.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Two ways of having no worker: a path with nothing there, and a script written without
    // permission to execute. Both have to be reported as a missing reader.
    for (const QString& program : {dir.filePath(QStringLiteral("absent")), write(dir, QStringLiteral("not-executable"), "#!/bin/sh\n")}) {
        ModelImporter::Options options;
        options.workerProgram = program;
        const auto result = ModelImporter::importFile(model, options);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ModelIOError::Kind::unreadable);
        EXPECT_EQ(result.error().failure, ReaderFailure::missing);
        EXPECT_TRUE(result.error().description().contains(QStringLiteral("introuvable")));
    }
}

TEST(ImportWorker, CancellationKillsARunningWorker)
{
    QTemporaryDir dir;
    ModelImporter::Options options;
    options.workerProgram = workerDouble;
    // Far longer than the 5 seconds allowed below, so only the cancellation can end the import in
    // time.
    options.timeLimit = 60s;
    CancellationSource token;
    options.cancellation = token;
    const auto started = std::chrono::steady_clock::now();
    // The import blocks this thread, so another one has to cancel. The lambda holds its own copy
    // of the token, and cancelling through a copy must reach the one in the options.
    std::thread canceller([token] {
        std::this_thread::sleep_for(100ms);
        token.cancel();
    });
    const auto result = ImportWorker::importFile(write(dir, QStringLiteral("model.obj"), "hang"), options);
    // Joined before the assertions, because leaving the test with a joinable thread would end the
    // whole process.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ModelIOError::Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The real worker and the real library: an OFF declaring billions of vertices makes the
// library allocate for them at once, which the memory ceiling stops; the checks made before a
// worker starts refuse the same file without starting one (the double would say otherwise).
TEST(ImportWorker, MemoryCeilingAndTheOFFCheck)
{
    QTemporaryDir dir;
    const QString off = write(dir, QStringLiteral("huge.off"), "OFF\n4000000000 1 0\n0 0 0\n3 0 0 0\n");
    ModelImporter::Options options;
    options.maximumTriangleCount = 1000;
    // Called on ImportWorker directly to get past the checks on the file; with no program set, the
    // real worker runs.
    const auto exhausted = ImportWorker::importFile(off, options);
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().failure, ReaderFailure::memoryLimit);
    EXPECT_TRUE(exhausted.error().description().contains(QStringLiteral("le lecteur a dépassé la mémoire permise")));

    options.workerProgram = workerDouble;
    // Junk after a count hides nothing: the reader would take its digits.
    for (const char* header : {"OFF\n4000000000 1 0\n", "OFF\n4000000000 1$ 0\n", "OFF\n4000000000$ 1 0\n",
                               "COFF 4000000000 1x\n", "OFF\n4e9 1 0\n"}) {
        SCOPED_TRACE(header);
        const QString hostile = write(dir, QStringLiteral("hostile.off"), QByteArray(header) + "0 0 0\n3 0 0 0\n");
        const auto refused = ModelImporter::importFile(hostile, options);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ModelIOError::Kind::unreadable);
        // No reader failure means the refusal came from the file itself; a worker that was started
        // and went wrong could leave another value here.
        EXPECT_EQ(refused.error().failure, ReaderFailure::none);
    }

    // Counts that fit the file reach the reader.
    const QString square = write(dir, QStringLiteral("square.off"), "OFF\n# a square\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n");
    // An empty program name goes back to the real worker; the double left over from above would
    // not read the square.
    options.workerProgram.clear();
    const auto read = ModelImporter::importFile(square, options);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->triangleCount, 2);
}

// A COLLADA accessor that names more values than its array holds makes the library read past
// the array: such a file is refused before a worker starts; the same file with an accessor
// that fits is read by the real library.
TEST(ImportWorker, ColladaAccessorsMustFitTheirArrays)
{
    // Takes only the opening accessor tag; the text after it adds three parameters and the closing
    // tag. The array holds nine numbers, enough for three points of three.
    const auto document = [](const char* accessor) {
        return QByteArray(R"(<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <library_geometries><geometry id="g"><mesh>
  <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
   <technique_common>)") + accessor + R"(<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
  <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
  <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
    };
    QTemporaryDir dir;
    ModelImporter::Options options;
    // Three elements at a stride of three use exactly the nine numbers of the array, so the check
    // must let the last one be reached.
    const auto fitting = ModelImporter::importFile(write(dir, QStringLiteral("fits.dae"), document(R"(<accessor source="#pa" count="3" stride="3">)")), options);
    ASSERT_TRUE(fitting) << fitting.error().description().toStdString();
    EXPECT_EQ(fitting->triangleCount, 1);

    options.workerProgram = workerDouble; // a file that got through would get the double's answer
    // Past the nine numbers in turn: 4 x 3 needs twelve; an offset of 1 needs ten; a stride of 4
    // starts the third element at 8 and reads up to 10, beyond index 8. The fourth count is the
    // largest unsigned 64-bit number, so multiplying it by the stride overflows, and its source is
    // in single quotes. The last count is no whole number.
    const char* outOfBounds[] = {
        R"(<accessor source="#pa" count="4" stride="3">)",
        R"(<accessor source="#pa" count="3" stride="3" offset="1">)",
        R"(<accessor source="#pa" count="3" stride="4">)",
        R"(<accessor source='#pa' count="18446744073709551615" stride="3">)",
        R"(<accessor source="#pa" count="3x" stride="3">)",
    };
    for (const char* accessor : outOfBounds) {
        const auto refused = ModelImporter::importFile(write(dir, QStringLiteral("bad.dae"), document(accessor)), options);
        ASSERT_FALSE(refused) << accessor;
        EXPECT_EQ(refused.error().kind, ModelIOError::Kind::unreadable) << accessor;
        EXPECT_EQ(refused.error().failure, ReaderFailure::none) << accessor;
    }
}

TEST(ImportWorker, GivesWhatTheLibraryGivesInProcess)
{
    QTemporaryDir dir;
    const QString obj = write(dir, QStringLiteral("quads.obj"),
                              "o First\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\no Second\nv 0 0 1\nv 1 0 1\nv 1 1 1\nf 5 6 7\n");
    // The library run in this process gives the reference that the worker's result is compared
    // with.
    const auto here = ModelImporter::importFileInThisProcess(obj);
    const auto there = ModelImporter::importFile(obj);
    ASSERT_TRUE(here);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->triangleCount, here->triangleCount);
    // Both walks list the nodes in the same order, root first, so nodes can be compared by
    // position once the sizes agree.
    std::vector<const SceneNode*> a{here->root.get()}, b{there->root.get()};
    here->root->forEachDescendant([&](const SceneNode& n, int) { a.push_back(&n); return true; });
    there->root->forEachDescendant([&](const SceneNode& n, int) { b.push_back(&n); return true; });
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->name(), b[i]->name());
        EXPECT_EQ(a[i]->transform(), b[i]->transform());
        // Stops unless both nodes have a geometry or both have none, as the next lines look into
        // the two of them.
        ASSERT_EQ(bool(a[i]->geometry()), bool(b[i]->geometry()));
        if (!a[i]->geometry())
            continue;
        EXPECT_EQ(positions(*a[i]->geometry()), positions(*b[i]->geometry()));
        ASSERT_EQ(a[i]->geometry()->elements().size(), b[i]->geometry()->elements().size());
        for (std::size_t e = 0; e < a[i]->geometry()->elements().size(); ++e)
            EXPECT_EQ(indices(a[i]->geometry()->elements()[e]), indices(b[i]->geometry()->elements()[e]));
    }

    QFile file(obj);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Bytes have no file name to take the format from, so the extension is passed along with them.
    const auto fromMemory = ModelImporter::importData(std::as_bytes(std::span(content.constData(), std::size_t(content.size()))),
                                                      QStringLiteral("obj"));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->triangleCount, here->triangleCount);
}

// The library writes near address 0 when a material library has a texture line before its
// first material: only its worker goes down, and the caller gets a clear error.
TEST(ImportWorker, MaterialLibraryThatCrashesTheLibraryStopsOnlyTheWorker)
{
    QTemporaryDir dir;
    // Written next to the model under the name its mtllib line gives, so the library finds it
    // while reading the model.
    write(dir, QStringLiteral("model.mtl"), "map_Kd red.png\nnewmtl red\nKd 1 0 0\n");
    const QString obj = write(dir, QStringLiteral("model.obj"),
                              "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl red\nf 1 2 3\n");
    const auto result = ModelImporter::importFile(obj);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ModelIOError::Kind::unreadable);
    EXPECT_EQ(result.error().failure, ReaderFailure::stopped);
    // The whole sentence is compared: it names the file without its folder and says that the
    // reader stopped.
    EXPECT_EQ(result.error().description(),
              QStringLiteral("Le fichier « model.obj » ne peut pas être lu : le lecteur s'est arrêté."));
}
