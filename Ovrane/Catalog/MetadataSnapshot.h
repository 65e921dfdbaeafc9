#pragma once

#include <QString>
#include <QStringList>

class Object3D;

// The before-values of an object for the grouped edits (favourite, printer, material, tags),
// limited to the fields the edit changed: putting a snapshot back sets only those, so undoing
// a favourite never overwrites the printer, material or tags edited since.
struct MetadataSnapshot {
    enum Field : unsigned { favoriteField = 1u << 0, printerField = 1u << 1, materialField = 1u << 2, tagsField = 1u << 3 };

    Object3D* object = nullptr;
    unsigned fields = 0;
    bool isFavorite = false;
    QString printerName;
    QString material;
    QStringList tags;

    // The object's current values of the given fields.
    static MetadataSnapshot capture(Object3D& object, unsigned fields);
    // Sets the object's captured fields to the captured values.
    void restore() const;
};
