#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "SceneGraph/SceneMatrix.h"
#include "ThreeMF/ThreeMFColor.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFGeometryBudget.h"
#include "ThreeMF/ThreeMFMesh.h"

#include "Xml/XmlAttribute.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The plain data of one 3MF model part, gathered in one streaming pass: the unit, the mesh
// objects (vertices and triangles, coloured from base-material groups), the objects made of
// components and the build items. Elements are matched by their names as written (namespace
// processing off, case-sensitive); everything not listed is skipped without error. Vertices,
// triangles, components and build items are counted against a budget shared by every part of
// the package before they are validated, and the parse stops as soon as it is refused.
class ThreeMFModelParser {
public:
    struct Component {
        QString objectID;
        std::optional<QString> path; // the model part holding the object; none: this part
        SceneMatrix transform;
    };
    struct BuildItem {
        QString objectID;
        std::optional<QString> path; // the production extension's part path of the item
        SceneMatrix transform;
    };
    using Object = std::variant<ThreeMFMesh, std::vector<Component>>;

    explicit ThreeMFModelParser(std::shared_ptr<ThreeMFGeometryBudget> budget);

    // Parts at least this large have their meshes read on several threads.
    static constexpr std::size_t parallelParseBytes = 256 * 1024;
    // On that road, a mesh larger than this is read in pieces of about this size.
    static constexpr std::size_t meshPieceBytes = std::size_t(2) << 20;

    // Parses a whole part. modelTooLarge when the budget was refused, parsingFailed for
    // malformed XML. The meshes of a part of at least parallelFrom bytes are read on several
    // threads when the machine has them, a large one in pieces of about pieceBytes; the
    // outcome is the same either way. The cancellation is looked at every few thousand elements.
    static Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>
    parse(QByteArrayView bytes, std::shared_ptr<ThreeMFGeometryBudget> budget,
          const CancellationToken& cancellation = CancellationToken::none(), std::size_t parallelFrom = parallelParseBytes,
          std::size_t pieceBytes = meshPieceBytes);

    float unitScale() const { return m_unitScale; }
    // The finished object of that id, or nullptr.
    const Object* object(const QString& id) const;
    const std::vector<QString>& meshObjectIDs() const { return m_meshObjectIDs; }
    const std::vector<BuildItem>& buildItems() const { return m_buildItems; }
    const ThreeMFGeometryBudget& budget() const { return *m_budget; }

    // Value readers of the format.
    static float unitScale(std::optional<std::string_view> unit);
    static std::optional<ThreeMFColor> parseDisplayColor(std::optional<std::string_view> text);
    static SceneMatrix parseTransform(std::optional<std::string_view> text);

private:
    static constexpr std::int64_t noIndex = INT64_MIN;
    struct RawTriangle {
        std::uint32_t v1, v2, v3;
        std::int32_t pid;   // interned property group id, -1 when absent
        std::int64_t p1;    // noIndex when absent
    };
    // The object element being read: what its attributes and content gave so far.
    struct ObjectInProgress {
        std::optional<QString> id;
        std::optional<QString> name;
        std::int32_t defaultPID = -1;
        std::int64_t defaultPIndex = noIndex;
        std::vector<std::array<float, 3>> vertices;
        std::vector<RawTriangle> triangles;
        std::vector<Component> components;
    };
    // Where a scan through the part's elements in document order stands.
    struct ElementScan {
        ObjectInProgress object;
        std::optional<std::string> baseMaterialsID;
    };
    // The two roads through a part, each keeping its own state: every element in order, or
    // everything but the meshes in order and the meshes on several threads.
    class OnePassRoad;
    class ParallelRoad;

    // The elements outside a mesh's content, in document order; false when the budget refused
    // one (the parse then stops).
    bool readElement(std::string_view name, std::span<const XmlAttribute> attributes, ElementScan& scan);
    void endElement(std::string_view name, ElementScan& scan);
    bool readVertex(std::span<const XmlAttribute> attributes, ObjectInProgress& object);
    bool readTriangle(std::span<const XmlAttribute> attributes, ObjectInProgress& object);
    static std::optional<std::array<float, 3>> vertexOf(std::span<const XmlAttribute> attributes);
    // pid: the property group named, or a null view.
    static std::optional<RawTriangle> triangleOf(std::span<const XmlAttribute> attributes, std::string_view& pid);
    // A colour packed as RGBA bytes; bit 32 set marks "no colour".
    using ColorKey = std::uint64_t;
    static constexpr ColorKey noColor = ColorKey(1) << 32;

    std::int32_t internPID(std::string_view pid);
    void finishObject(ObjectInProgress&& object);
    std::optional<ThreeMFMesh> buildMesh(ObjectInProgress& object);

    // The document read so far.
    float m_unitScale = 1;
    std::vector<Object> m_objects;
    QHash<QString, std::size_t> m_objectIndex;
    std::vector<QString> m_meshObjectIDs;
    std::vector<BuildItem> m_buildItems;
    std::shared_ptr<ThreeMFGeometryBudget> m_budget;
    std::map<std::string, std::vector<ColorKey>, std::less<>> m_materialGroups;

    // Property group ids seen in this part, so triangles carry a number, not a string.
    std::vector<std::string> m_pidNames;
    std::map<std::string, std::int32_t, std::less<>> m_pidIndex;
    std::int32_t m_lastPID = -1;
};
