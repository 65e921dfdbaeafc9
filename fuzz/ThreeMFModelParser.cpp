// One 3MF model part, any bytes (XML or not): the streaming parse into objects, meshes,
// colour groups, components and items, under a small shared budget. The part is read both in
// one pass and with its meshes on several threads, cut in small pieces: the two outcomes must
// be the same.
#include "ThreeMF/ThreeMFModelParser.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using Parsed = Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>;

void checkMeshes(const ThreeMFModelParser& document)
{
    for (const QString& id : document.meshObjectIDs()) {
        const auto* object = document.object(id);
        if (!object)
            __builtin_trap();
        const auto* mesh = std::get_if<ThreeMFMesh>(object);
        if (!mesh)
            continue;
        // Groups are contiguous from 0 and cover every triangle; every index is in range.
        std::int64_t next = 0;
        for (const ThreeMFMaterialGroup& group : mesh->materialGroups) {
            if (group.firstTriangle != next || group.endTriangle <= group.firstTriangle)
                __builtin_trap();
            next = group.endTriangle;
        }
        if (next != mesh->triangleCount() || mesh->indices.size() % 3 != 0)
            __builtin_trap();
        for (const std::uint32_t index : mesh->indices)
            if (index >= mesh->positions.size())
                __builtin_trap();
    }
}

bool sameMeshes(const ThreeMFMesh& a, const ThreeMFMesh& b)
{
    if (a.name != b.name || a.indices != b.indices || a.materialGroups != b.materialGroups
        || a.positions.size() != b.positions.size())
        return false;
    for (std::size_t i = 0; i < a.positions.size(); ++i)
        for (int c = 0; c < 3; ++c) // NaN read from "nan" compares by its bits
            if (std::bit_cast<std::uint32_t>(a.positions[i][std::size_t(c)]) != std::bit_cast<std::uint32_t>(b.positions[i][std::size_t(c)]))
                return false;
    return true;
}

void checkSame(const Parsed& onePass, const Parsed& threaded)
{
    if (bool(onePass) != bool(threaded))
        __builtin_trap();
    if (!onePass) {
        if (onePass.error().kind != threaded.error().kind || onePass.error().message != threaded.error().message)
            __builtin_trap();
        return;
    }
    const auto& a = **onePass;
    const auto& b = **threaded;
    if (a.meshObjectIDs() != b.meshObjectIDs() || a.buildItems().size() != b.buildItems().size()
        || a.unitScale() != b.unitScale())
        __builtin_trap();
    for (const QString& id : a.meshObjectIDs()) {
        const auto* ma = std::get_if<ThreeMFMesh>(a.object(id));
        const auto* mb = std::get_if<ThreeMFMesh>(b.object(id));
        // An id listed as a mesh may have been taken again by a later object.
        if (bool(ma) != bool(mb) || (ma && !sameMeshes(*ma, *mb)))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto budget = std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000, 1'000);
    auto onePass = ThreeMFModelParser::parse(bytes, budget, CancellationToken::none(),
                                                   std::numeric_limits<std::size_t>::max());
    if (onePass)
        checkMeshes(**onePass);
    auto threaded = ThreeMFModelParser::parse(bytes, std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000, 1'000),
                                                    CancellationToken::none(), 0, 64);
    checkSame(onePass, threaded);
    return 0;
}
