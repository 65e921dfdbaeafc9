/*
 * Divides the raw slicer settings into recognised ones and the rest. Each setting name in turn
 * claims the first free entry whose key it knows, and whatever stays unclaimed goes to the others
 * in its old order. Claims are recorded by entry id, so the ids in `settings` must be unique.
 */
#include "Formats/ThreeMFDetails.h"

#include "Formats/ThreeMFSettingName.h"
#include "Resources/CoreResources.h"

#include <QSet>

#include <algorithm>

namespace {

// The setting key of a raw entry: the last non-empty "."-piece of its label, lower-cased.
QString settingKey(const QString& label)
{
    // "slicer.Layer_Height" gives "layer_height". A label made only of dots has no piece left and
    // is used whole.
    const QList<QStringView> pieces = QStringView(label).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return (pieces.isEmpty() ? QStringView(label) : pieces.last()).toString().toLower();
}

QString displayValue(ThreeMFSettingName name, const QString& value)
{
    // Only these four spellings become a yes or no; other values take the general path below.
    if (name == ThreeMFSettingName::supports) {
        if (value == QLatin1String("1") || value == QLatin1String("true"))
            return CoreResources::text("Oui");
        if (value == QLatin1String("0") || value == QLatin1String("false"))
            return CoreResources::text("Non");
    }
    // Repeated pieces, such as one value per extruder, are shown once: "PLA, PLA, PETG" becomes
    // "PLA, PETG". Only a comma followed by a space separates.
    const QStringList pieces = value.split(QLatin1String(", "));
    QStringList distinct;
    for (const QString& piece : pieces)
        if (!distinct.contains(piece))
            distinct.append(piece);
    return distinct.join(QLatin1String(", "));
}

} // namespace

ThreeMFDetails::ThreeMFDetails(QString unitName, int objects, int buildItems, std::vector<ThreeMFDetailEntry> metadata,
                               const std::vector<ThreeMFDetailEntry>& settings,
                               std::vector<ThreeMFPackageFile> files)
    : unit(std::move(unitName)), objectCount(objects), buildItemCount(buildItems), modelMetadata(std::move(metadata)),
      packageFiles(std::move(files))
{
    // Entry i is the key of settings[i], worked out once because the loop below compares it for
    // name after name.
    std::vector<QString> keys;
    keys.reserve(settings.size());
    for (const ThreeMFDetailEntry& entry : settings)
        keys.push_back(settingKey(entry.label));

    QSet<QString> used;
    for (const ThreeMFSettingName name : ThreeMFSettingName::allCases()) {
        const auto configurationKeys = name.configurationKeys();
        // The order of the entries decides, not that of the keys: if "nozzle_temperature" is
        // listed before "temperature", it is the one taken.
        for (std::size_t i = 0; i < settings.size(); ++i) {
            if (used.contains(settings[i].id))
                continue;
            const bool matches = std::any_of(configurationKeys.begin(), configurationKeys.end(),
                                             [&](const char* key) { return keys[i] == QLatin1String(key); });
            if (!matches)
                continue;
            used.insert(settings[i].id);
            recognizedSettings.push_back({name.rawValue(), name.label(), displayValue(name, settings[i].value)});
            // One entry per name; a second match stays unclaimed and ends up in otherSettings.
            break;
        }
    }
    for (const ThreeMFDetailEntry& entry : settings)
        if (!used.contains(entry.id))
            otherSettings.push_back(entry);
}
