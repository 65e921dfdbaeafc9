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

    // What makes two tag names one tag, the one rule every place that compares tags follows
    // (the tag editor, a new tag, the catalogue's scope and counts, the tags pane, a restore,
    // the merge of twins the mirror brings): the name without surrounding whitespace, case-folded
    // (Unicode, letter by letter, no locale). So "ΚΟΣ" and "κος" (a final sigma), "µm" (the micro
    // sign) and "ΜM" (a Greek capital) are one tag; "É" and "E" are two. Blank names share the
    // empty key.
    static QString nameKey(const QString& name);
    static bool isSameName(const QString& a, const QString& b);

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
