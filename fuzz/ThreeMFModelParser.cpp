// One 3MF model part, any bytes (XML or not): the streaming parse into objects, meshes,
// colour groups, components and items, under a small shared budget.
#include "ThreeMF/ThreeMFXMLParserDelegate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto budget = std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000);
    auto parsed = ThreeMFXMLParserDelegate::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), budget);
    if (!parsed)
        return 0;
    for (const QString& id : (*parsed)->meshObjectIDs()) {
        const auto* object = (*parsed)->object(id);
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
    return 0;
}
