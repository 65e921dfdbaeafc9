#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What a start of `ovrane` asks of the running instance: files to import and objects to open
// ("ovrane://object/<searchIdentifier>"). A second process sends it as one line of JSON.
struct ExternalRequest {
    static constexpr const char* urlScheme = "ovrane";
    // The most a request may weigh on the wire.
    static constexpr qsizetype maximumEncodedSize = 4 * 1024 * 1024;

    QList<QUrl> fileURLs;
    QStringList objectIdentifiers;

    bool isEmpty() const { return fileURLs.isEmpty() && objectIdentifiers.isEmpty(); }
    bool operator==(const ExternalRequest&) const = default;

    // From the command line (without the program name): options (a leading "-") are skipped
    // until "--"; relative paths are resolved against `workingDirectory`; file URLs are kept,
    // other web addresses are not.
    static ExternalRequest fromArguments(const QStringList& arguments, const QString& workingDirectory);
    // The object identifier of an "ovrane://object/<id>" address, if it is one.
    static std::optional<QString> objectIdentifier(const QUrl& url);

    QByteArray encode() const;
    // Nothing for anything but a whole, well-typed request within the size limit.
    static std::optional<ExternalRequest> decode(const QByteArray& bytes);
};
