#include "Text/TextFolding.h"

namespace TextFolding {

QString caseFolded(const QString& text)
{
    return text.toCaseFolded();
}

QString folded(const QString& text)
{
    // Plain ASCII (most names) has nothing to decompose.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toCaseFolded();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing)
            kept.append(c);
    }
    return kept.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool containsIgnoringCaseAndDiacritics(const QString& text, const QString& part)
{
    const QString foldedPart = folded(part);
    return !foldedPart.isEmpty() && folded(text).contains(foldedPart);
}

} // namespace TextFolding
