// The command line's requests reach the application over its socket: whatever the bytes, the
// decoder gives a whole request within its limits or nothing, and a request read back from its
// own encoding is the same request.
#include "Intents/IntentRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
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
