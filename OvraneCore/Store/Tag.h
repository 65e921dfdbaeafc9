#pragma once

#include "Persistence/Record.h"

#include <QColor>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>


// One of the user's tags: its name (as written in Object3D::tags) and its colour as hex text.
class Tag : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "Tag";

    enum class Property {
        name,
        colorHex
    };

    // The colour of every tag made at a person's request, of a tag a backup gives none, and
    // the stored default.
    static constexpr const char* defaultColorHex = "#34C759";

    // A new tag, in no context yet. The colour text is stored as given.
    Tag(const QString& name, const QString& colorHex);

    // The store's constructor of a record it materialises.
    explicit Tag(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    QString colorHex() const;
    void setColorHex(const QString& value);

    // The tag's colour: read from colorHex (observed), or the standard green when it reads none.
    QColor color() const;
    // The colour of a text "#RRGGBB" (see the definition for what else is accepted), in sRGB.
    static std::optional<QColor> colorFromHex(const QString& text);
    // "#RRGGBB" in upper case, each component multiplied by 255 and truncated.
    static QString hexString(const QColor& color);
    // The interface's standard green.
    static QColor standardGreen();
};
