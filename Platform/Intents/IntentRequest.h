#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// One request of the command line to the running application: the intent's name and its
// parameters (texts, whole numbers and Booleans only), sent as one line of JSON on the
// instance's user-only socket. The line carries the protocol version; a peer of another
// version gets a reply that says so rather than a guess.
//
// The decoder is the application's first contact with bytes from outside the process: it
// refuses anything but a whole, well-typed request within the limits below, and allocates no
// more than the bytes it was given.
struct IntentRequest {
    // The key that tells an intent request from the other messages of the socket; its value is
    // the protocol version.
    static constexpr const char* versionKey = "ovrane-intent";
    static constexpr int protocolVersion = 1;
    // Limits of one request on the wire.
    static constexpr qsizetype maximumEncodedSize = 64 * 1024;
    static constexpr qsizetype maximumIntentLength = 64;
    static constexpr int maximumParameterCount = 16;
    static constexpr qsizetype maximumParameterKeyLength = 64;
    static constexpr qsizetype maximumTextLength = 16 * 1024;

    int version = protocolVersion;
    QString intent;
    // Values are QString, qint64 or bool.
    QVariantMap parameters;

    bool operator==(const IntentRequest&) const = default;

    QByteArray encode() const;

    enum class DecodeError { notAnIntent, unsupportedVersion, malformed };
    struct Decoded;
    static Decoded decode(const QByteArray& bytes);
    // Whether the line is meant as an intent request (whatever its version or shape).
    static bool isIntentMessage(const QByteArray& bytes);

    // Typed reads of a parameter; none when absent or of another type.
    std::optional<QString> text(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
};

struct IntentRequest::Decoded {
    std::optional<IntentRequest> request;
    DecodeError error = DecodeError::malformed; // meaningful without a request
};
