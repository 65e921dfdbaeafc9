// Another start of the program hands its files and object addresses to the running one over a
// local socket: reading such a message must give a whole request or nothing, and a request read
// back from its own encoding is the same request.
#include "App/ExternalRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto request = ExternalRequest::decode(bytes)) {
        for (const QUrl& url : request->fileURLs) {
            if (!url.isLocalFile())
                __builtin_trap();
        }
        const auto again = ExternalRequest::decode(request->encode());
        if (!again || !(*again == *request))
            __builtin_trap();
    }
    // Arguments of a command line and addresses given by the desktop: every argument that is no
    // option is either carried whole or named as refused.
    const QString text = QString::fromUtf8(bytes);
    const QStringList arguments = text.split(QLatin1Char('\n'));
    const ExternalRequest::FromArguments parsed = ExternalRequest::parseArguments(arguments, QStringLiteral("/home/u"));
    const auto back = ExternalRequest::decode(parsed.request.encode());
    if (!back || !(*back == parsed.request))
        __builtin_trap();
    qsizetype named = 0;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--"))
            optionsEnded = true;
        else if (optionsEnded || !argument.startsWith(QLatin1Char('-')))
            ++named;
    }
    if (parsed.request.fileURLs.size() + parsed.request.objectIdentifiers.size() + parsed.refused.size() != named)
        __builtin_trap();
    return 0;
}
