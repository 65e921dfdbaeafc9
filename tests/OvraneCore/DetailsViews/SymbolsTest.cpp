#include "Views/Symbols.h"

#include "Store/LibraryIcon.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// The share of a picture's pixels that are drawn (not fully transparent).
double coverage(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return double(drawn) / (image.width() * image.height());
}

bool sameColour(QRgb pixel, const QColor& colour)
{
    const QColor seen = QColor::fromRgba(pixel);
    return std::abs(seen.red() - colour.red()) < 8 && std::abs(seen.green() - colour.green()) < 8 &&
           std::abs(seen.blue() - colour.blue()) < 8;
}

// Every symbol name the windows ask for (the libraries' choices are added from their list).
const char* const usedSymbols[] = {
    // Catalogue window: sidebar, toolbar, badges, empty states, banners.
    "magnifyingglass", "star", "star.fill", "doc", "info.circle", "exclamationmark.triangle",
    "exclamationmark.triangle.fill", "exclamationmark.icloud.fill", "network", "internaldrive.fill",
    "externaldrive.fill", "icloud.fill", "clock.arrow.circlepath", "questionmark.folder", "tag", "plus",
    "arrow.up.arrow.down", "list.bullet", "square.grid.2x2", "line.3.horizontal.decrease",
    "line.3.horizontal.decrease.circle", "rectangle.stack", "square.on.square", "sidebar.trailing", "cube",
    "square.stack.3d.up.slash", "checkmark.seal.fill", "xmark.octagon.fill",
    // Preview, inspector, viewer and printing.
    "square.dashed", "chart.bar", "circle.lefthalf.filled", "cube.transparent", "minus.magnifyingglass",
    "plus.magnifyingglass", "arrow.counterclockwise", "square.stack.3d.up", "ruler", "angle", "xmark.circle",
    "arrow.left.and.right.circle", "arrow.left.and.right.circle.fill", "arrow.triangle.2.circlepath", "folder",
    "folder.badge.plus", "folder.badge.minus", "arrow.up.forward.app", "icloud.slash", "icloud.and.arrow.up", "doc.questionmark",
    "square.grid.3x3", "circle.grid.3x3", "point.3.connected.trianglepath.dotted", "arkit", "link", "printer",
    "scissors", "shippingbox", "triangle", "sparkles", "text.badge.star", "plus.circle.fill", "xmark.circle.fill",
    "gearshape",
    // Details views and backups.
    "paintpalette", "doc.text", "arrow.up.right", "internaldrive",
    // The welcome, the batch panel and the library sheets.
    "hand.raised.fill", "books.vertical.fill", "book.pages.fill", "info.circle", "books.vertical", "hand.raised",
    "icloud", "plus.circle", "book.pages", "arrow.uturn.backward.circle", "arrow.up.forward.square",
    "checkmark.circle.fill", "rectangle.stack.badge.plus", "rectangle.stack.badge.minus", "star.slash",
};

} // namespace

TEST(Symbols, EveryUsedSymbolHasAPicture)
{
    QStringList names = LibraryIcon::symbolNames();
    for (const char* name : usedSymbols)
        names.append(QLatin1String(name));
    for (const QString& name : names) {
        EXPECT_FALSE(Symbols::resourcePath(name).isEmpty()) << qPrintable(name);
        const QImage picture = Symbols::pixmap(name, 24, Qt::black).toImage();
        EXPECT_GT(coverage(picture), 0.05) << qPrintable(name); // the drawing is read and draws something
        EXPECT_FALSE(Symbols::icon(name).isNull()) << qPrintable(name);
    }
    EXPECT_TRUE(Symbols::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(Symbols::icon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(Symbols, BlackPartsTakeTheTintOtherColoursStay)
{
    const QColor red(200, 30, 30);
    // A filled circle with a white cross: the disc takes the tint, the cross stays white.
    const QImage mark = Symbols::pixmap(QStringLiteral("xmark.circle.fill"), 48, red).toImage();
    EXPECT_TRUE(sameColour(mark.pixel(24, 8), red));
    EXPECT_TRUE(sameColour(mark.pixel(24, 24), Qt::white));

    // Asked for in colour, the warning triangle keeps its own yellow; asked plain, it is tinted.
    const QImage coloured =
        Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 48, red, 1.0, true).toImage();
    EXPECT_TRUE(sameColour(coloured.pixel(14, 38), QColor(0xFF, 0xC1, 0x07)));
    const QImage plain = Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 48, red).toImage();
    EXPECT_TRUE(sameColour(plain.pixel(14, 38), red));

    // A translucent tint makes the whole picture translucent; a sharper screen gets more pixels.
    const QImage faint = Symbols::pixmap(QStringLiteral("star.fill"), 24, QColor(0, 0, 0, 128)).toImage();
    EXPECT_NEAR(qAlpha(faint.pixel(12, 12)), 128, 3);
    const QPixmap sharp = Symbols::pixmap(QStringLiteral("star.fill"), 16, red, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(Symbols, IconsOfOurOwnFollowThePalette)
{
    // No theme has "sparkles": the icon is ours, in the palette's text colour, disabled in its
    // disabled colour, at any size asked.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(20, 90, 200));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    QApplication::setPalette(palette);
    const QIcon icon = Symbols::icon("sparkles");
    const QImage normal = icon.pixmap(QSize(40, 40), 1.0).toImage();
    EXPECT_EQ(normal.size(), QSize(40, 40));
    EXPECT_TRUE(sameColour(normal.pixel(16, 21), QColor(20, 90, 200)));
    const QImage disabled = icon.pixmap(QSize(40, 40), 1.0, QIcon::Disabled).toImage();
    EXPECT_TRUE(sameColour(disabled.pixel(16, 21), QColor(150, 150, 150)));
    EXPECT_FALSE(icon.availableSizes().isEmpty()); // views that fall back to text keep the icon

    // A symbol with a drawing in colour keeps it as an icon: the seal stays green.
    const QImage seal = Symbols::icon("checkmark.seal.fill").pixmap(QSize(48, 48), 1.0).toImage();
    EXPECT_TRUE(sameColour(seal.pixel(24, 6), QColor(0x2e, 0x7d, 0x32)));
    QApplication::setPalette(saved);
}
