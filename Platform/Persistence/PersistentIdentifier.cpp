#include "Persistence/PersistentIdentifier.h"

#include "Text/NumberText.h"

#include <QStringList>

namespace {

const QLatin1String scheme("x-ovrane-record://");

bool isNamePart(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

} // namespace

QString PersistentIdentifier::toText() const
{
    return scheme + storeIdentifier + QLatin1Char('/') + entityName + QLatin1Char('/') + QString::number(primaryKey);
}

std::optional<PersistentIdentifier> PersistentIdentifier::fromText(const QString& text)
{
    if (!text.startsWith(scheme))
        return std::nullopt;
    const QStringList parts = text.mid(scheme.size()).split(QLatin1Char('/'));
    if (parts.size() != 3 || !isNamePart(parts[0]) || !isNamePart(parts[1]))
        return std::nullopt;
    const QByteArray keyText = parts[2].toLatin1();
    const auto key = NumberText::toInteger<qint64>(std::string_view(keyText.constData(), size_t(keyText.size())));
    if (!key || *key <= 0 || parts[2].startsWith(QLatin1Char('+')))
        return std::nullopt;
    return PersistentIdentifier{parts[0], parts[1], *key};
}

// The store's identifier is left out: a table of identifiers nearly always holds one store's,
// and hashing its 36 characters for each of 100,000 objects is most of a catalogue's table.
size_t qHash(const PersistentIdentifier& identifier, size_t seed)
{
    return qHashMulti(seed, identifier.entityName, identifier.primaryKey);
}
