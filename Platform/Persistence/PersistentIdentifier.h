#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

// The store's identity of one record: the store it lives in, its entity and its row key.
// The same stored record reached from any context (main window, viewer, worker) has the same
// identifier. A record gets its key when it is inserted into a context, so its identifier
// never changes afterwards. The text form "x-ovrane-record://<store>/<Entity>/<key>" is stable
// and is what drag and drop carries.
struct PersistentIdentifier {
    QString storeIdentifier;
    QString entityName;
    qint64 primaryKey = 0;

    bool isValid() const { return primaryKey > 0 && !entityName.isEmpty(); }
    QString toText() const;
    // Reads the text form back; none when the text is not one.
    static std::optional<PersistentIdentifier> fromText(const QString& text);

    friend bool operator==(const PersistentIdentifier&, const PersistentIdentifier&) = default;
};

size_t qHash(const PersistentIdentifier& identifier, size_t seed = 0);

Q_DECLARE_METATYPE(PersistentIdentifier)
