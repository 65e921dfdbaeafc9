// Any bytes as a stored list of texts (a tags or AI tags column of a store file): the one-pass
// reader of compact arrays must agree with the general JSON reader on every input.
#include "Persistence/ValueCoding.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList decoded = ValueCoding::decodeStringList(json);
    QStringList reference;
    if (json.size() > 2) {
        for (const QJsonValue& item : QJsonDocument::fromJson(json).array())
            reference.append(item.toString());
    }
    if (decoded != reference)
        std::abort();
    return 0;
}
