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

namespace {

SidebarRow row(const QString& title, const char* systemImage, qsizetype count, const SidebarSelection& selection,
               const QString& identifier = QString())
{
    SidebarRow made;
    made.title = title;
    made.systemImage = QLatin1String(systemImage);
    made.count = count;
    made.selection = selection;
    made.identifier = identifier;
    return made;
}

} // namespace

QList<SidebarSection> build(const CatalogCounts& counts, const QList<Library*>& libraries)
{
    QList<SidebarSection> sections;
    sections.append({tr("Bibliothèque"),
                     {row(tr("Tous les objets"), "square.grid.2x2", counts.total, SidebarSelection::all(),
                          QStringLiteral("sidebar.all")),
                      row(tr("Importations récentes"), "clock.arrow.circlepath", counts.recent, SidebarSelection::recent(),
                          QStringLiteral("sidebar.recent")),
                      row(tr("Favoris"), "star", counts.favorites, SidebarSelection::favorites(),
                          QStringLiteral("sidebar.favorites"))}});
    if (!libraries.isEmpty()) {
        SidebarSection section{tr("Mes bibliothèques"), {}};
        for (Library* library : libraries) {
            SidebarRow made = row(library->name(), "rectangle.stack", library->objects().size(),
                                  SidebarSelection::library(library->persistentModelID()),
                                  QStringLiteral("sidebar.library.") + library->name());
            made.library = library;
            section.rows.append(made);
        }
        sections.append(section);
    }
    if (!counts.formats.isEmpty()) {
        SidebarSection section{tr("Types de fichiers"), {}};
        for (ModelFileFormat format : counts.formats)
            section.rows.append(row(format.displayName(), "doc", counts.byFormat.value(format, 0),
                                    SidebarSelection::fileType(format), QStringLiteral("sidebar.format.") + format.rawValue()));
        sections.append(section);
    }
    if (!counts.tagsInUse.isEmpty()) {
        SidebarSection section{tr("Tags"), {}};
        for (const QString& tag : counts.tagsInUse)
            section.rows.append(row(tag, "tag", counts.byTag.value(tag.toLower(), 0), SidebarSelection::tag(tag),
                                    QStringLiteral("sidebar.tag.") + tag));
        sections.append(section);
    }
    SidebarSection review{tr("À vérifier"), {}};
    if (counts.orphaned >= 1)
        review.rows.append(
            row(tr("Fichiers sans bibliothèque"), "questionmark.folder", counts.orphaned, SidebarSelection::orphaned()));
    if (counts.missing >= 1)
        review.rows.append(
            row(tr("Fichiers introuvables"), "exclamationmark.triangle", counts.missing, SidebarSelection::missingFiles()));
    if (!counts.probableDuplicates.isEmpty()) {
        SidebarRow made = row(tr("Doublons probables"), "square.on.square", counts.probableDuplicates.size(),
                              SidebarSelection::probableDuplicates());
        made.help = tr("Fiches de même nom, format et taille : souvent un même fichier importé sur deux appareils.");
        review.rows.append(made);
    }
    if (!review.rows.isEmpty())
        sections.append(review);
    return sections;
}

} // namespace SidebarSections
