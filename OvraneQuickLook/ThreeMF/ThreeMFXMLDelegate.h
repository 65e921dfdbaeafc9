#pragma once

#include "Import/MeshData.h"
#include "ThreeMF/Matrix4.h"
#include "ThreeMF/ThreeMFParseBudget.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QXmlStreamAttributes>

#include <optional>
#include <string_view>
#include <vector>

namespace OvraneQuickLook {

// One parsed model part: what the start, text and end callbacks of the XML reader gathered.
class ThreeMFXMLDelegate {
public:
    struct Component {
        QString objectID;
        std::optional<QString> path;
        Matrix4 transform;
    };
    struct Object {
        std::vector<Vertex> vertices;
        std::vector<MeshData::Triangle> triangles;
        std::vector<Component> components;
    };
    struct BuildItem {
        QString objectID;
        Matrix4 transform;
        // The model part that holds the object, when it is not this one (production packages).
        std::optional<QString> path;
    };

    explicit ThreeMFXMLDelegate(ThreeMFParseBudget& budget) : budget(&budget) {}

    // The callbacks; startElement answers false when the parse must stop (budget or cancellation).
    bool startElement(QStringView name, const QXmlStreamAttributes& attributes);
    void characters(QStringView text);
    void endElement(QStringView name);

    // One <vertex> or <triangle> element of the current object, its coordinates or indices
    // already read (nothing when one is missing or not a number); false when the parse must stop.
    bool addVertex(std::optional<float> x, std::optional<float> y, std::optional<float> z);
    bool addTriangle(std::optional<int64_t> v1, std::optional<int64_t> v2, std::optional<int64_t> v3);

    float unitScale = 1;
    QHash<QString, Object> objects;
    std::vector<BuildItem> buildItems;
    std::optional<QString> currentObjectID;
    QMap<QString, QString> metadata;
    std::optional<QString> metadataName;
    QString metadataText;
    ThreeMFParseBudget* budget;

private:
    Object* currentObject_ = nullptr;
};

// Strict number parsing of attribute texts: the whole text must be the number (no blank
// before it), read the same under every locale.
std::optional<float> parseFloat(QStringView text);
std::optional<int64_t> parseInteger(QStringView text);
std::optional<float> parseFloat(std::string_view text);
std::optional<int64_t> parseInteger(std::string_view text);

} // namespace OvraneQuickLook
