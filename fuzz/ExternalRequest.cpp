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
    // Arguments of a command line and addresses given by the desktop.
    const QString text = QString::fromUtf8(bytes);
    const ExternalRequest parsed = ExternalRequest::fromArguments(text.split(QLatin1Char('\n')), QStringLiteral("/home/u"));
    const auto back = ExternalRequest::decode(parsed.encode());
    if (!back || !(*back == parsed))
        __builtin_trap();
    return 0;
}
