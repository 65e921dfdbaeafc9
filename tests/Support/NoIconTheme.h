#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// A desktop without an icon theme for the life of the object: no theme, no fallback theme and
// no folder to look for one, so only the pictures the application ships can draw.
class NoIconTheme {
public:
    NoIconTheme()
        : m_theme(QIcon::themeName()), m_fallback(QIcon::fallbackThemeName()), m_paths(QIcon::themeSearchPaths()),
          m_fallbackPaths(QIcon::fallbackSearchPaths())
    {
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("ovrane-no-theme"));
        QIcon::setThemeName(QStringLiteral("ovrane-no-theme"));
    }
    ~NoIconTheme()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setFallbackThemeName(m_fallback);
        QIcon::setThemeName(m_theme);
    }
    NoIconTheme(const NoIconTheme&) = delete;
    NoIconTheme& operator=(const NoIconTheme&) = delete;

    // Whether a picture has drawn pixels (not all transparent).
    static bool draws(const QPixmap& picture)
    {
        const QImage image = picture.toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    }
    static bool draws(const QIcon& icon) { return !icon.isNull() && draws(icon.pixmap(24, 24)); }

private:
    QString m_theme;
    QString m_fallback;
    QStringList m_paths;
    QStringList m_fallbackPaths;
};
