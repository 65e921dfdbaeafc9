#include "Store/Tag.h"

#include "Store/CatalogSchema.h"
#include "Text/TextFolding.h"

#include <QTextBoundaryFinder>

Tag::Tag(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::tag, tag) {}

Tag::Tag(const QString& name, const QString& colorHex) : Record(CatalogSchema::schema(), CatalogSchema::tag)
{
    setName(name);
    setColorHex(colorHex);
}

QString Tag::nameKey(const QString& name)
{
    return TextFolding::caseFolded(name.trimmed());
}

bool Tag::isSameName(const QString& a, const QString& b)
{
    return a == b || nameKey(a) == nameKey(b);
}

QColor Tag::color() const
{
    return colorFromHex(colorHex()).value_or(standardGreen());
}

QColor Tag::standardGreen()
{
    return QColor(0x34, 0xC7, 0x59);
}

std::optional<QColor> Tag::colorFromHex(const QString& text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    // Six user-perceived characters, not six code units.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, digits);
    int count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    if (count != 6 || digits.size() != 6)
        return std::nullopt;
    // The number is read as an unsigned hexadecimal value that may start with a sign: a plus
    // is skipped, a minus negates (so only zero survives it).
    qsizetype start = 0;
    bool negative = false;
    if (digits[0] == QLatin1Char('+') || digits[0] == QLatin1Char('-')) {
        negative = digits[0] == QLatin1Char('-');
        start = 1;
    }
    quint32 value = 0;
    for (qsizetype i = start; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}

QString Tag::hexString(const QColor& color)
{
    // Components are read at QColor's 16-bit precision and scaled with integer arithmetic, so a
    // colour read from "#34C759" gives "#34C759" back without rounding drift.
    const QRgba64 rgba = color.toRgb().rgba64();
    auto component = [](quint16 value) { return int(quint32(value) * 255 / 65535); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgba.red()), 2, 16, QLatin1Char('0'))
        .arg(component(rgba.green()), 2, 16, QLatin1Char('0'))
        .arg(component(rgba.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::vector<PropertyMetadata> Tag::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::tag);
}

QString Tag::name() const { return stringValue(int(Property::name)); }
void Tag::setName(const QString& value) { setValue(int(Property::name), value); }
QString Tag::colorHex() const { return stringValue(int(Property::colorHex)); }
void Tag::setColorHex(const QString& value) { setValue(int(Property::colorHex), value); }
