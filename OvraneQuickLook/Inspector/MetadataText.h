#pragma once

#include <QMap>
#include <QString>

#include <utility>
#include <vector>

namespace OvraneQuickLook::MetadataText {

// One pass of the seven HTML entities the descriptions of model sites use, ampersand first.
QString decodingHTMLEntities(const QString& text);
// A description as readable text: entities decoded (up to three passes), paragraphs, line
// breaks and list items kept as lines, every other tag removed, blank runs folded.
QString cleanedMetadataText(const QString& text);
// The label of a metadata key: known keys in French, others split at lower-to-upper changes.
QString displayName(const QString& key);
// The rows of the metadata section: every key but "Description", in natural key order.
std::vector<std::pair<QString, QString>> rows(const QMap<QString, QString>& metadata);

// Numbers as the inspector shows them, in the user's locale.
QString lengthText(double millimetres);
QString volumeText(double cubicCentimetres);
QString massText(double grams);
QString countText(qint64 count);
QString dimensionsText(float x, float y, float z);

} // namespace OvraneQuickLook::MetadataText
