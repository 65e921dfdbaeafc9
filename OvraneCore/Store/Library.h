#pragma once

#include "Persistence/Record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class Object3D;

// A named collection of catalogue objects made by the user. It holds references: deleting a
// library leaves its objects, deleting an object drops it from its libraries.
class Library : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "Library";

    enum class Property {
        name,
        creationDate,
        iconName,
        libraryIdentifier,
        objects
    };

    // A new library, in no context yet, with a fresh identifier and no objects. Nothing is
    // checked: an empty name or an icon that is no symbol is stored as given.
    Library(const QString& name, const QString& iconName);

    // The store's constructor of a record it materialises.
    explicit Library(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString iconName() const;
    void setIconName(const QString& value);
    QString libraryIdentifier() const;
    void setLibraryIdentifier(const QString& value);
    QList<Object3D*> objects() const;
    void setObjects(const QList<Object3D*>& value);
};
