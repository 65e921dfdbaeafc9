/*
 * Turns the JSON value of a reply into bytes ready to be written, either for people or as JSON.
 * The text for people depends on the shape of the value: the type is tested first, then the keys
 * an object holds, since the value carries no tag saying what it is. Missing fields read as empty
 * text, zero or false instead of stopping the output.
 */
#include "CliOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace CliOutput {
namespace {

// Both keys are needed: a format also has an `id`, but its name is under `displayName`, so the
// second key tells the two apart.
bool isEntity(const QJsonObject& object)
{
    return object.contains(QLatin1String("id")) && object.contains(QLatin1String("formatDisplayName"));
}

QString entityLine(const QJsonObject& entity)
{
    return entity.value(QLatin1String("id")).toString() + QLatin1Char('\t') + entity.value(QLatin1String("name")).toString() +
           QLatin1Char('\t') + entity.value(QLatin1String("formatDisplayName")).toString();
}

QString entityPage(const QJsonObject& entity)
{
    QStringList tags;
    for (const QJsonValue& tag : entity.value(QLatin1String("tags")).toArray())
        tags.append(tag.toString());
    const std::pair<const char*, QString> rows[] = {
        {"Identifiant", entity.value(QLatin1String("id")).toString()},
        {"Nom", entity.value(QLatin1String("name")).toString()},
        {"Format", entity.value(QLatin1String("formatDisplayName")).toString()},
        {"Dossier source", entity.value(QLatin1String("sourceFolderName")).toString()},
        {"Matériau", entity.value(QLatin1String("material")).toString()},
        {"Imprimante", entity.value(QLatin1String("printerName")).toString()},
        {"Tags", tags.join(QStringLiteral(", "))},
        {"Note", QString::number(entity.value(QLatin1String("rating")).toInteger())},
        {"Fichier introuvable", entity.value(QLatin1String("isMissing")).toBool() ? QStringLiteral("oui") : QStringLiteral("non")},
    };
    QString page;
    // Each row is written even when its value is empty, so the page has the same lines for each
    // object.
    for (const auto& [label, value] : rows)
        page += QString::fromUtf8(label) + QStringLiteral(" : ") + value + QLatin1Char('\n');
    return page;
}

} // namespace

QByteArray humanText(const QJsonValue& value)
{
    QString text;
    if (value.isArray()) {
        // A list may hold entities or formats and each element is judged by itself; one that is
        // neither adds no line.
        for (const QJsonValue& element : value.toArray()) {
            const QJsonObject object = element.toObject();
            if (isEntity(object))
                text += entityLine(object) + QLatin1Char('\n');
            else if (object.contains(QLatin1String("displayName")))
                text += object.value(QLatin1String("id")).toString() + QLatin1Char('\t') +
                        object.value(QLatin1String("displayName")).toString() + QLatin1Char('\n');
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // The entity test comes first, so an object that also has a `path` is shown as a page. A
        // value of no handled shape, such as null or a string, leaves the text empty.
        if (isEntity(object))
            text = entityPage(object);
        else if (object.contains(QLatin1String("path")))
            text = object.value(QLatin1String("path")).toString() + QLatin1Char('\n');
    } else if (value.isBool()) {
        text = value.toBool() ? QStringLiteral("oui\n") : QStringLiteral("non\n");
    } else if (value.isDouble()) {
        text = QString::number(value.toInteger()) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QByteArray jsonText(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact) + '\n';
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact) + '\n';
    // A bare value, as JSON writes it.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

QByteArray candidatesText(const QJsonArray& candidates)
{
    QString text;
    // Each line starts with the identifier, which is what tells apart candidates that share a
    // name.
    for (const QJsonValue& candidate : candidates)
        text += QStringLiteral("  ") + entityLine(candidate.toObject()) + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace CliOutput
