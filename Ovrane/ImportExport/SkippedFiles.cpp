#include "ImportExport/SkippedFiles.h"

#include "Resources/AppResources.h"

#include <QLocale>

namespace {

void addTo(SkippedFiles::Group& group, int count, const QStringList& names)
{
    group.count += count;
    for (const QString& name : names) {
        if (group.names.size() >= SkippedFiles::namedAtMost)
            break;
        group.names.append(name);
    }
}

// « a.stl », « b.off » et 3 autres.
QString namesOf(const SkippedFiles::Group& group)
{
    QStringList quoted;
    for (const QString& name : group.names)
        quoted.append(AppResources::text("« %1 »").arg(name));
    QString list = quoted.join(QStringLiteral(", "));
    const int others = group.count - int(group.names.size());
    if (others == 1)
        list += AppResources::text(" et 1 autre");
    else if (others > 1)
        list += AppResources::text(" et %1 autres").arg(QLocale().toString(others));
    return list;
}

} // namespace

void SkippedFiles::add(Reason reason, const QString& name)
{
    switch (reason) {
    case Reason::unreadable: addTo(unreadable, 1, {name}); break;
    case Reason::disabledFormat: addTo(disabledFormat, 1, {name}); break;
    case Reason::unknownFormat: addTo(unknownFormat, 1, {name}); break;
    }
}

void SkippedFiles::add(const SkippedFiles& other)
{
    addTo(unreadable, other.unreadable.count, other.unreadable.names);
    addTo(disabledFormat, other.disabledFormat.count, other.disabledFormat.names);
    addTo(unknownFormat, other.unknownFormat.count, other.unknownFormat.names);
}

QStringList SkippedFiles::lines() const
{
    QStringList lines;
    const QLocale locale;
    if (unreadable.count > 0)
        lines.append(AppResources::text("%1 fichier(s) n'ont pas pu être lus et ont été ignorés (permissions, liens rompus ou "
                                        "volume indisponible).")
                         .arg(locale.toString(unreadable.count))
                     + QLatin1Char(' ') + AppResources::text("Fichiers : %1.").arg(namesOf(unreadable)));
    if (disabledFormat.count > 0)
        lines.append(AppResources::text("%1 fichier(s) d'un format désactivé dans Réglages › Général › Formats importés "
                                        "n'ont pas été importés : %2.")
                         .arg(locale.toString(disabledFormat.count), namesOf(disabledFormat)));
    if (unknownFormat.count > 0)
        lines.append(AppResources::text("%1 fichier(s) d'un format qu'Ovrane ne lit pas n'ont pas été importés : %2.")
                         .arg(locale.toString(unknownFormat.count), namesOf(unknownFormat)));
    return lines;
}
