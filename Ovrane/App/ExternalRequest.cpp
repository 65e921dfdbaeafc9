/*
 * Turns command-line arguments into a request, and a request into JSON and back. parseArguments
 * makes a one-item request of each argument and passes it through encode and decode before merging
 * it, so an argument that cannot be carried is refused alone and the others stay. decode is all or
 * nothing: one bad entry rejects the whole message.
 */
#include "App/ExternalRequest.h"

#include "Intents/IntentNames.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<QString> ExternalRequest::objectIdentifier(const QUrl& url)
{
    return IntentNames::objectIdentifier(url);
}

namespace {

// Whether a request of this one item reads back the same from its encoding.
bool carriedWhole(const ExternalRequest& single)
{
    // Going through decode applies its size limit and its local-file and non-empty tests here as
    // well.
    const std::optional<ExternalRequest> back = ExternalRequest::decode(single.encode());
    return back && *back == single;
}

} // namespace

ExternalRequest::FromArguments ExternalRequest::parseArguments(const QStringList& arguments, const QString& workingDirectory)
{
    FromArguments parsed;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Options are neither kept nor listed as refused. After "--", an argument such as "-a.stl"
        // is taken as a file name.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')))
            continue;
        ExternalRequest single;
        // Leaves `single` empty, which the check after the branches turns into a refusal; other
        // web addresses end the same way.
        if (argument.isEmpty() || argument.contains(QChar(0))) {
            // no file or address is named so
        } else if (argument.startsWith(QLatin1String(urlScheme) + QLatin1Char(':'))) {
            if (const std::optional<QString> identifier = objectIdentifier(QUrl(argument)))
                single.objectIdentifiers.append(*identifier);
        } else if (argument.startsWith(QLatin1String("file:"))) {
            // Kept as the file it names: a query or fragment means nothing for a local file.
            const QUrl url(argument);
            const QString path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
            if (!path.isEmpty())
                single.fileURLs.append(QUrl::fromLocalFile(path));
        } else if (!argument.contains(QLatin1String("://"))) {
            // With the working directory "/x/y", "../b.stl" becomes "/x/b.stl"; an absolute path
            // ignores the directory. The file need not exist.
            single.fileURLs.append(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(QDir(workingDirectory), argument).absoluteFilePath())));
        }
        if (single.isEmpty() || !carriedWhole(single)) {
            parsed.refused.append(argument);
            continue;
        }
        parsed.request.fileURLs.append(single.fileURLs);
        parsed.request.objectIdentifiers.append(single.objectIdentifiers);
    }
    return parsed;
}

ExternalRequest ExternalRequest::fromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    return parseArguments(arguments, workingDirectory).request;
}

QByteArray ExternalRequest::encode() const
{
    // Addresses are fully encoded, so spaces and non-ASCII letters travel as percent escapes that
    // the strict parse in decode accepts.
    QJsonArray urls;
    for (const QUrl& url : fileURLs)
        urls.append(url.toString(QUrl::FullyEncoded));
    QJsonArray objects;
    for (const QString& identifier : objectIdentifiers)
        objects.append(identifier);
    // Compact JSON has no line breaks, and those inside a string are escaped, so the request stays
    // on one line.
    return QJsonDocument(QJsonObject{{QStringLiteral("urls"), urls}, {QStringLiteral("objects"), objects}}).toJson(QJsonDocument::Compact);
}

std::optional<ExternalRequest> ExternalRequest::decode(const QByteArray& bytes)
{
    if (bytes.size() > maximumEncodedSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue urls = root.value(QStringLiteral("urls"));
    const QJsonValue objects = root.value(QStringLiteral("objects"));
    // A missing key reads as undefined, not as an array, so both keys are required:
    // {"urls":[],"objects":[]} passes, {} does not.
    if (!urls.isArray() || !objects.isArray())
        return std::nullopt;
    ExternalRequest request;
    for (const QJsonValue& value : urls.toArray()) {
        if (!value.isString())
            return std::nullopt;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        request.fileURLs.append(url);
    }
    for (const QJsonValue& value : objects.toArray()) {
        if (!value.isString() || value.toString().isEmpty())
            return std::nullopt;
        request.objectIdentifiers.append(value.toString());
    }
    return request;
}
