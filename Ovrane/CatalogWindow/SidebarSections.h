#pragma once

#include "Catalog/CatalogCounts.h"
#include "Catalog/SidebarSelection.h"

#include <QList>
#include <QString>

class Library;

// The sidebar's content as data: five sections of rows, each row a title, a symbol, a count
// badge (0: none), the selection it makes and its accessibility identifier (empty: none).
struct SidebarRow {
    QString title;
    QString systemImage;
    qsizetype count = 0;
    SidebarSelection selection;
    QString identifier;
    Library* library = nullptr; // library rows only: where dropped objects go
    QString help;               // tooltip
};

struct SidebarSection {
    QString header;
    QList<SidebarRow> rows;
};

namespace SidebarSections {

// Builds the sections from one reading of the counts: "Bibliothèque" always, "Mes
// bibliothèques" with the libraries in order, "Types de fichiers" and "Tags" when in use, and
// "À vérifier" with only the review rows whose count is at least 1.
QList<SidebarSection> build(const CatalogCounts& counts, const QList<Library*>& libraries);

} // namespace SidebarSections
