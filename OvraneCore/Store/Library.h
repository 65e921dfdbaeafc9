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

    // The icon of every library made at a person's request, and the stored default.
    static constexpr const char* defaultIconName = "books.vertical.fill";

    // A new library, in no context yet, with a fresh identifier and no objects. Nothing is
    // checked: an empty name or an icon that is no symbol is stored as given.
    Library(const QString& name, const QString& iconName);

    // A library made at a person's request, wherever it is asked for (the catalogue window, the
    // settings, the command line, a re-imported export, the example models): the name trimmed
    // and the default icon. Null for a name that is blank once trimmed (the caller says so).
    static Library* madeByUser(const QString& name);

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
