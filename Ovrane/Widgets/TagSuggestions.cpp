#include "Widgets/TagSuggestions.h"

QString TagSuggestions::folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toCaseFolded();
}

QStringList TagSuggestions::matching(const QString& typed, const QStringList& knownNames)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QString prefix = folded(text);
    QStringList kept;
    for (const QString& name : knownNames) {
        if (!folded(name).startsWith(prefix))
            continue;
        if (QString::compare(name, text, Qt::CaseInsensitive) == 0)
            continue;
        kept.append(name);
        if (kept.size() == limit)
            break;
    }
    return kept;
}
