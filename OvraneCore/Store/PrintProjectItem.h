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
class PrintProject;

// One object in a print project: copies wanted and copies printed so far.
class PrintProjectItem : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "PrintProjectItem";

    enum class Property {
        quantity,
        printedCount,
        addedDate,
        object3D,
        project
    };

    // A new item, in no context yet, with no object and no project. Nothing is validated.
    PrintProjectItem(qint64 quantity, qint64 printedCount);

    // The store's constructor of a record it materialises.
    explicit PrintProjectItem(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    qint64 quantity() const;
    void setQuantity(qint64 value);
    qint64 printedCount() const;
    void setPrintedCount(qint64 value);
    QDateTime addedDate() const;
    void setAddedDate(const QDateTime& value);
    Object3D* object3D() const;
    void setObject3D(Object3D* value);
    PrintProject* project() const;
    void setProject(PrintProject* value);

    bool isComplete() const;
    // Copies still to print, never below 0.
    qint64 remainingQuantity() const;
};
