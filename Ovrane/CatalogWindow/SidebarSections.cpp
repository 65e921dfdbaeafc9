#include "CatalogWindow/SidebarSections.h"

#include "Store/Library.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SidebarView", text);
}

} // namespace

namespace SidebarSections {

QList<SidebarSection> build(const CatalogCounts& counts, const QList<Library*>& libraries)
{
    QList<SidebarSection> sections;
    sections.append({tr("Bibliothèque"),
                     {{tr("Tous les objets"), QStringLiteral("square.grid.2x2"), counts.total, SidebarSelection::all(),
                       QStringLiteral("sidebar.all")},
                      {tr("Importations récentes"), QStringLiteral("clock.arrow.circlepath"), counts.recent,
                       SidebarSelection::recent(), QStringLiteral("sidebar.recent")},
                      {tr("Favoris"), QStringLiteral("star"), counts.favorites, SidebarSelection::favorites(),
                       QStringLiteral("sidebar.favorites")}}});
    if (!libraries.isEmpty()) {
        SidebarSection section{tr("Mes bibliothèques"), {}};
        for (Library* library : libraries) {
            SidebarRow row{library->name(), QStringLiteral("rectangle.stack"), library->objects().size(),
                           SidebarSelection::library(library->persistentModelID()),
                           QStringLiteral("sidebar.library.") + library->name()};
            row.library = library;
            section.rows.append(row);
        }
        sections.append(section);
    }
    if (!counts.formats.isEmpty()) {
        SidebarSection section{tr("Types de fichiers"), {}};
        for (ModelFileFormat format : counts.formats)
            section.rows.append({format.displayName(), QStringLiteral("doc"), counts.byFormat.value(format, 0),
                                 SidebarSelection::fileType(format), QStringLiteral("sidebar.format.") + format.rawValue()});
        sections.append(section);
    }
    if (!counts.tagsInUse.isEmpty()) {
        SidebarSection section{tr("Tags"), {}};
        for (const QString& tag : counts.tagsInUse)
            section.rows.append({tag, QStringLiteral("tag"), counts.byTag.value(tag.toLower(), 0),
                                 SidebarSelection::tag(tag), QStringLiteral("sidebar.tag.") + tag});
        sections.append(section);
    }
    SidebarSection review{tr("À vérifier"), {}};
    if (counts.orphaned >= 1)
        review.rows.append({tr("Fichiers sans bibliothèque"), QStringLiteral("questionmark.folder"), counts.orphaned,
                            SidebarSelection::orphaned(), QString()});
    if (counts.missing >= 1)
        review.rows.append({tr("Fichiers introuvables"), QStringLiteral("exclamationmark.triangle"), counts.missing,
                            SidebarSelection::missingFiles(), QString()});
    if (!counts.probableDuplicates.isEmpty()) {
        SidebarRow row{tr("Doublons probables"), QStringLiteral("square.on.square"), counts.probableDuplicates.size(),
                       SidebarSelection::probableDuplicates(), QString()};
        row.help = tr("Fiches de même nom, format et taille : souvent un même fichier importé sur deux appareils.");
        review.rows.append(row);
    }
    if (!review.rows.isEmpty())
        sections.append(review);
    return sections;
}

} // namespace SidebarSections
