/*
 * Builds the user's text from the counters alone, in one method without side effects. It first
 * decides whether anything changed, then collects lines and joins them with line breaks, so
 * optional lines can be added without handling separators.
 */
#include "Backup/BackupRestoreSummary.h"

#include "Resources/CoreResources.h"

#include <QCoreApplication>
#include <QStringList>

QString BackupRestoreSummary::message() const
{
    // A new counter that stands for a change must join this test. objectsToRelink is not needed
    // here, because the restore raises it only for objects that objectsAdded counts too.
    if (objectsAdded == 0 && librariesAdded == 0 && tagsAdded == 0 && printRecordsAdded == 0 && membershipsAdded == 0
        && printerProfilesAdded == 0 && spoolsAdded == 0 && projectsAdded == 0 && projectItemsAdded == 0
        && objectsCompleted == 0)
        return CoreResources::text("Rien ne manquait : votre catalogue contient déjà tout ce que cette sauvegarde contient.");
    QStringList lines;
    lines.append(CoreResources::text("Sauvegarde restaurée. Objets ajoutés : %1 ; bibliothèques ajoutées : %2 ; "
                                             "tags ajoutés : %3 ; impressions ajoutées : %4.")
                     .arg(QString::number(objectsAdded), QString::number(librariesAdded), QString::number(tagsAdded),
                          QString::number(printRecordsAdded)));
    if (objectsCompleted > 0)
        lines.append(CoreResources::text("Objets complétés (tags, vignette ou empreinte) : %1.").arg(objectsCompleted));
    if (objectsToRelink > 0)
        lines.append(CoreResources::text("Objets dont le fichier est à relier : %1.").arg(objectsToRelink));
    if (thumbnailsMissing > 0)
        lines.append(CoreResources::text("Vignettes introuvables : %1.").arg(thumbnailsMissing));
    return lines.join(QLatin1Char('\n'));
}
