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

    // What a command line asks, and the arguments it names that a request cannot carry.
    struct FromArguments;
    // From the command line (without the program name): options (a leading "-") are skipped
    // until "--"; relative paths are resolved against `workingDirectory`; file URLs are kept.
    // An argument is refused (and listed) when it names nothing a request carries: another
    // kind of web address, an object address without an identifier, an empty text, or a
    // name that would not read back the same from the request's encoding. What is kept
    // reads back whole on the other side of the socket.
    static FromArguments parseArguments(const QStringList& arguments, const QString& workingDirectory);
    // The request alone, the refused arguments dropped.
    static ExternalRequest fromArguments(const QStringList& arguments, const QString& workingDirectory);
    // The object identifier of an "ovrane://object/<id>" address, if it is one.
    static std::optional<QString> objectIdentifier(const QUrl& url);

    QByteArray encode() const;
    // Nothing for anything but a whole, well-typed request within the size limit.
    static std::optional<ExternalRequest> decode(const QByteArray& bytes);
};

struct ExternalRequest::FromArguments {
    ExternalRequest request;
    QStringList refused;
};
