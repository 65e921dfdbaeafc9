/*
 * Builds one fixed list of symbol names on the first call and hands out the same list by const
 * reference afterwards, so callers share it without a copy.
 */
#include "Store/LibraryIcon.h"

const QStringList& LibraryIcon::symbolNames()
{
    // Index 0 holds the default icon, so a new name goes further down the list and not before the
    // first entry.
    static const QStringList names{
        QStringLiteral("books.vertical.fill"),  QStringLiteral("folder.fill"),
        QStringLiteral("archivebox.fill"),      QStringLiteral("tray.full.fill"),
        QStringLiteral("shippingbox.fill"),     QStringLiteral("cube.box.fill"),
        QStringLiteral("cube.fill"),            QStringLiteral("printer.fill"),
        QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("hammer.fill"),
        QStringLiteral("paintbrush.fill"),      QStringLiteral("gearshape.fill"),
        QStringLiteral("star.fill"),            QStringLiteral("heart.fill"),
        QStringLiteral("tag.fill"),             QStringLiteral("square.stack.3d.up.fill"),
        QStringLiteral("house.fill"),           QStringLiteral("bookmark.fill"),
        QStringLiteral("leaf.fill"),            QStringLiteral("flame.fill"),
    };
    return names;
}
