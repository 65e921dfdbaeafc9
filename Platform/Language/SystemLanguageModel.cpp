/*
 * Holds an availability and a replaceable responder, both given their defaults by reset(), which
 * the constructor also uses. The default responder sorts the prompt's lines into six known fields
 * and a list of others, then joins the filled ones in a fixed order, whatever the order of the
 * lines. It ignores the instructions and does not look at the availability.
 */
#include "Language/SystemLanguageModel.h"

#include "Resources/Translation.h"

#include <QStringList>

namespace {

QString text(const char* french)
{
    return Translation::text("Platform", french);
}

} // namespace

SystemLanguageModel::SystemLanguageModel()
{
    reset();
}

SystemLanguageModel& SystemLanguageModel::defaultModel()
{
    static SystemLanguageModel model;
    return model;
}

void SystemLanguageModel::reset()
{
    m_availability = LanguageModelAvailability::available();
    m_responder = &SystemLanguageModel::factualAnswer;
}

Result<QString, LanguageModelError> SystemLanguageModel::factualAnswer(const QString&, const QString& prompt)
{
    // The first line is the request; each later line is "Label: value".
    QString name, format, material, printer, elements, notes;
    QStringList others;
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    // Starting at 1 skips the request, so a prompt of a single line ends as emptyPrompt.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon splits the line: "Format: a:b" keeps "a:b" as its value.
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString label = lines[i].left(colon).trimmed();
        const QString value = lines[i].mid(colon + 1).trimmed();
        if (value.isEmpty())
            continue;
        // Labels must match exactly, accents and case included. A repeated known label keeps its
        // last value, while unknown ones are all kept, in order.
        if (label == QStringLiteral("Nom du fichier"))
            name = value;
        else if (label == QStringLiteral("Format"))
            format = value;
        else if (label == QStringLiteral("Matériau"))
            material = value;
        else if (label == QStringLiteral("Imprimante"))
            printer = value;
        else if (label == QStringLiteral("Éléments visuels détectés"))
            elements = value;
        else if (label == QStringLiteral("Commentaires existants"))
            notes = value;
        else
            others.append(label + QStringLiteral(" : ") + value);
    }
    if (name.isEmpty() && format.isEmpty() && material.isEmpty() && printer.isEmpty() && elements.isEmpty()
        && notes.isEmpty() && others.isEmpty())
        return fail(LanguageModelError::emptyPrompt());

    // Each value is put into its own fragment before joining, so a "%1" inside a value is not
    // taken for a placeholder by a later arg().
    QString sentence = name.isEmpty() ? text("Modèle 3D") : QStringLiteral("« %1 »").arg(name);
    if (!format.isEmpty())
        sentence += text(" : fichier %1").arg(format);
    if (!material.isEmpty())
        sentence += text(", à imprimer en %1").arg(material);
    if (!printer.isEmpty())
        sentence += text(", imprimante %1").arg(printer);
    QStringList clauses;
    if (!elements.isEmpty())
        clauses.append(text("éléments visuels détectés : %1").arg(elements));
    if (!notes.isEmpty())
        clauses.append(text("commentaires : %1").arg(notes));
    clauses.append(others);
    if (!clauses.isEmpty())
        sentence += QStringLiteral(" ; ") + clauses.join(QStringLiteral(" ; "));
    // "Format: STL" and "Matériau: PLA" alone give, untranslated, "Modèle 3D : fichier STL, à
    // imprimer en PLA." A last value that already ends with a full stop gets no second one.
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}
