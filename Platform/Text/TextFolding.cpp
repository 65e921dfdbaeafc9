#include "Text/TextFolding.h"

#include <QStringView>

#include <algorithm>

namespace TextFolding {
namespace {

// Qt's case folding and normalisation replace text in place as a string grows (an "ß" becomes
// "ss", an "é" two code points), which makes them quadratic on long texts. Folding is done
// here a code point or a bounded slice at a time, so its cost stays in proportion to the text.
constexpr qsizetype foldingSlice = 256;

bool isMark(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

void appendCodePoint(QString& out, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
}

// The full canonical decomposition of the code point, combining marks left out.
void appendBaseOf(QString& out, char32_t codePoint, int depth = 0)
{
    if (codePoint < 0x80) {
        out.append(QChar(char16_t(codePoint)));
        return;
    }
    // Canonical decompositions are a few levels deep at most.
    if (depth < 8 && QChar::decompositionTag(codePoint) == QChar::Canonical) {
        const QString parts = QChar::decomposition(codePoint);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            char32_t part = parts[i].unicode();
            if (parts[i].isHighSurrogate() && i + 1 < parts.size() && parts[i + 1].isLowSurrogate()) {
                part = QChar::surrogateToUcs4(parts[i], parts[i + 1]);
                ++i;
            }
            appendBaseOf(out, part, depth + 1);
        }
        return;
    }
    if (!isMark(codePoint))
        appendCodePoint(out, codePoint);
}

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString caseFolded(const QString& text)
{
    // Plain ASCII never grows as it folds.
    if (text.size() <= foldingSlice || isAscii(text))
        return text.toCaseFolded();
    // Folding maps each code point on its own: slices fold alike, a surrogate pair kept whole.
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    for (qsizetype start = 0; start < view.size();) {
        qsizetype end = std::min(view.size(), start + foldingSlice);
        if (end < view.size() && view[end - 1].isHighSurrogate())
            --end;
        out.append(view.sliced(start, end - start).toString().toCaseFolded());
        start = end;
    }
    return out;
}

QString folded(const QString& text)
{
    // Plain ASCII (most names) has nothing to decompose.
    if (isAscii(text))
        return text.toCaseFolded();
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        appendBaseOf(kept, codePoint);
    }
    return caseFolded(kept);
}

bool containsIgnoringCaseAndDiacritics(const QString& text, const QString& part)
{
    const QString foldedPart = folded(part);
    return !foldedPart.isEmpty() && folded(text).contains(foldedPart);
}

} // namespace TextFolding
