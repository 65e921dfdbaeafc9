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

class PrintProjectItem;

// A named list of objects to print, each entered as a PrintProjectItem.
class PrintProject : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "PrintProject";

    enum class Property {
        name,
        notes,
        creationDate,
        projectIdentifier,
        items
    };

    // A new project, in no context yet, with a fresh identifier and no items.
    PrintProject(const QString& name, const QString& notes);

    // The store's constructor of a record it materialises.
    explicit PrintProject(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    QString notes() const;
    void setNotes(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString projectIdentifier() const;
    void setProjectIdentifier(const QString& value);
    QList<PrintProjectItem*> items() const;
    void setItems(const QList<PrintProjectItem*>& value);

    // Copies wanted over all items (quantities of 0 or less add nothing).
    qint64 totalQuantity() const;
    // Copies printed over all items, each counted up to its quantity.
    qint64 printedQuantity() const;
    bool isComplete() const;
    // printedQuantity / totalQuantity; none when nothing is wanted.
    std::optional<double> progress() const;
};
