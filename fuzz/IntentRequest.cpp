// The command line's requests reach the application over its socket: whatever the bytes, the
// decoder gives a whole request within its limits or nothing, and a request read back from its
// own encoding is the same request. The same bytes as a reply line (progress notes included)
// and as a search's words, bounded before any search runs.
#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"
#include "Search/SearchTerms.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto reply = IntentReply::decode(bytes)) {
        const auto again = IntentReply::decode(reply->encode());
        if (!again || again->status != reply->status || again->message != reply->message)
            __builtin_trap();
    }
    const QString text = QString::fromUtf8(bytes);
    const QStringList terms = SearchTerms::split(text);
    if (terms.size() > SearchTerms::maximumCount + 1)
        __builtin_trap();
    for (const QString& term : terms)
        if (term.isEmpty())
            __builtin_trap();
    (void)SearchTerms::fit(text);
    (void)IntentRequest::isIntentMessage(bytes);
    const IntentRequest::Decoded decoded = IntentRequest::decode(bytes);
    if (!decoded.request)
        return 0;
    const IntentRequest& request = *decoded.request;
    if (request.intent.isEmpty() || request.intent.size() > IntentRequest::maximumIntentLength ||
        request.parameters.size() > IntentRequest::maximumParameterCount)
        __builtin_trap();
    const IntentRequest::Decoded again = IntentRequest::decode(request.encode());
    if (!again.request || !(*again.request == request))
        __builtin_trap();
    return 0;
}
