/*
 * Turns one reading of the catalogue counts and the library list into plain row values, with no
 * widget involved. The order of the appends in build() is the order on screen, for sections and
 * for rows alike. The helper row() fills the fields every row shares, and build() adds the library
 * pointer or the tooltip afterwards where a row needs one. A section other than the first is
 * appended only when it has something to list, so a header never stands without rows.
 */
#include "CatalogWindow/SidebarSections.h"

#include "Resources/AppResources.h"
#include "Store/Library.h"

namespace {

using AppResources::text;

} // namespace

namespace SidebarSections {

namespace {

// Leaves `library` null and `help` empty; the caller sets them on the returned row. The symbol
// name is read as Latin-1, so it must stay within that character set.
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
    sections.append({text("Bibliothèque"),
                     {row(text("Tous les objets"), "square.grid.2x2", counts.total, SidebarSelection::all(),
                          QStringLiteral("sidebar.all")),
                      row(text("Importations récentes"), "clock.arrow.circlepath", counts.recent, SidebarSelection::recent(),
                          QStringLiteral("sidebar.recent")),
                      row(text("Favoris"), "star", counts.favorites, SidebarSelection::favorites(),
                          QStringLiteral("sidebar.favorites"))}});
    if (!libraries.isEmpty()) {
        SidebarSection section{text("Mes bibliothèques"), {}};
        for (Library* library : libraries) {
            // Looks the entry up rather than taking a default, so that a counted 0 differs from a
            // library the counts do not know. A recorded 0 stays 0, while a library without an
            // entry shows the size of its own object list.
            const auto counted = counts.byLibrary.constFind(library->persistentModelID());
            const qsizetype size = counted != counts.byLibrary.cend() ? *counted : library->objects().size();
            SidebarRow made = row(library->name(), "rectangle.stack", size,
                                  SidebarSelection::library(library->persistentModelID()),
                                  QStringLiteral("sidebar.library.") + library->name());
            made.library = library;
            section.rows.append(made);
        }
        sections.append(section);
    }
    if (!counts.formats.isEmpty()) {
        SidebarSection section{text("Types de fichiers"), {}};
        // A format listed without an entry in `byFormat` still gets its row, with count 0 and
        // therefore no badge.
        for (ModelFileFormat format : counts.formats)
            section.rows.append(row(format.displayName(), "doc", counts.byFormat.value(format, 0),
                                    SidebarSelection::fileType(format), QStringLiteral("sidebar.format.") + format.rawValue()));
        sections.append(section);
    }
    if (!counts.tagsInUse.isEmpty()) {
        SidebarSection section{text("Tags"), {}};
        for (const QString& tag : counts.tagsInUse)
            section.rows.append(row(tag, "tag", counts.tagCount(tag), SidebarSelection::tag(tag),
                                    QStringLiteral("sidebar.tag.") + tag));
        sections.append(section);
    }
    // Filled first and appended at the end only if a row went in: with 0 orphaned, 2 missing and
    // no duplicates, the section holds the missing-files row alone.
    SidebarSection review{text("À vérifier"), {}};
    if (counts.orphaned >= 1)
        review.rows.append(
            row(text("Fichiers sans bibliothèque"), "questionmark.folder", counts.orphaned, SidebarSelection::orphaned()));
    if (counts.missing >= 1)
        review.rows.append(
            row(text("Fichiers introuvables"), "exclamationmark.triangle", counts.missing, SidebarSelection::missingFiles()));
    if (!counts.probableDuplicates.isEmpty()) {
        SidebarRow made = row(text("Doublons probables"), "square.on.square", counts.probableDuplicates.size(),
                              SidebarSelection::probableDuplicates());
        made.help = text("Fiches de même nom, format et taille : souvent un même fichier importé sur deux appareils.");
        review.rows.append(made);
    }
    if (!review.rows.isEmpty())
        sections.append(review);
    return sections;
}

} // namespace SidebarSections
