// Stands in for the import worker in tests: takes the worker's request and does what the
// model file it names says (its first line), where the real worker would read it.
//   hang          never answers
//   crash         dies on a segmentation fault
//   garbage       answers bytes that are no reply, then waits
//   silent        ends without a word
//   huge-count    starts a valid reply that declares 2^40 vertices, then waits
//   bad-index     answers a triangle whose corner is no vertex
//   two-triangles answers a valid asset of two triangles
//   one-request   answers two triangles if the request was sent once (nothing follows it
//                 before its socket closes), else ends without a word
#include "Files/DescriptorIO.h"
#include "ModelIO/ImportWorkerProtocol.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <unistd.h>

namespace {

bool writeAll(std::span<const std::byte> bytes) { return DescriptorIO::writeAll(3, bytes.data(), bytes.size()) == 0; }

[[noreturn]] void waitForever()
{
    for (;;)
        ::pause();
}

ModelAsset triangles(std::vector<std::uint32_t> indices)
{
    auto geometry = SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}),
        GeometryElement::makeTriangles(std::move(indices)));
    ModelAsset asset;
    asset.root = SceneNode::make();
    asset.root->addChild(SceneNode::make(geometry));
    return asset;
}

} // namespace

int main()
{
    const auto request = ImportWorkerProtocol::readRequest(
        [](std::span<std::byte> bytes) { return DescriptorIO::readAll(0, bytes.data(), bytes.size()); });
    if (!request)
        return 2;
    QFile file(QFile::decodeName(request->path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray what = file.readLine().trimmed();
    if (what == "hang")
        waitForever();
    if (what == "crash")
        std::raise(SIGSEGV);
    if (what == "garbage") {
        const std::vector<std::byte> bytes(4096, std::byte(0xab));
        writeAll(bytes);
        waitForever();
    }
    if (what == "silent")
        return 0;
    if (what == "huge-count") {
        const std::uint32_t start[] = {0x5749564f, 1, 0, 0, 1};
        const std::uint64_t vertices = std::uint64_t(1) << 40;
        writeAll(std::as_bytes(std::span(start)));
        writeAll(std::as_bytes(std::span(&vertices, 1)));
        waitForever();
    }
    if (what == "bad-index")
        return ImportWorkerProtocol::writeAsset(triangles({0, 1, 7}), writeAll) ? 0 : 3;
    if (what == "one-request") {
        char more[64];
        ssize_t n;
        while ((n = ::read(0, more, sizeof more)) < 0 && errno == EINTR) {
        }
        if (n != 0)
            return 0;
        return ImportWorkerProtocol::writeAsset(triangles({0, 1, 2, 1, 3, 2}), writeAll) ? 0 : 3;
    }
    if (what == "two-triangles")
        return ImportWorkerProtocol::writeAsset(triangles({0, 1, 2, 1, 3, 2}), writeAll) ? 0 : 3;
    return 2;
}
