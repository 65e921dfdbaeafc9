#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

// What a PLY header declares (PLYDetailsReader): encoding, version, comments and elements.
struct PLYDetails {
    struct Element {
        explicit Element(QString elementName = {}, std::int64_t elementCount = 0, QStringList propertyNames = {})
            : id(elementName), name(std::move(elementName)), count(elementCount), properties(std::move(propertyNames))
        {
        }

        QString id; // equal to name
        QString name;
        std::int64_t count = 0;
        QStringList properties;

        bool operator==(const Element&) const = default;
    };

    QString encoding; // never empty in a record
    QString version;
    QStringList comments;
    std::vector<Element> elements;

    bool operator==(const PLYDetails&) const = default;

    // From the first element named "vertex" (and "face"); none without one.
    std::optional<std::int64_t> vertexCount() const;
    std::optional<std::int64_t> faceCount() const;
    bool hasVertexColors() const;
    bool hasVertexNormals() const;
    bool vertexHasAnyProperty(std::initializer_list<const char*> names) const;
};
