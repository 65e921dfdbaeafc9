#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

// The maker's page addresses: site, language prefix, "/", the site name from the bundle
// identifier, then the page. The welcome's privacy link is made from them too.
namespace AboutSite {

// "/en", "/de", "/it" or "/es" for those languages; empty for French and every other one.
QString localizedSitePathPrefix(const QLocale& locale = QLocale());
// The identifier's last dot-separated component (its first when the last is "com"), lower case.
QString siteSlugFromBundleIdentifier(const QString& bundleIdentifier);
// The site text followed by the prefix, "/" and the site name.
QString base(const QString& site, const QLocale& locale, const QString& bundleIdentifier);
// A page address under `base`, when it is a whole web address (absent for an empty site).
std::optional<QUrl> pageURL(const QString& base, const QString& page);

} // namespace AboutSite

// The About window's content: the icon, the name, our credit line, the maker's site, the
// version and build, and the support and privacy links. The site is a setting of the build;
// while it is empty the links are left out.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    struct Details {
        QString displayName;
        QString version;
        QString build;
        QString site;
        QString bundleIdentifier;
        QLocale locale;
        QDate today;
    };
    // What this build and process say.
    static Details currentDetails();

    explicit AboutWindow(QWidget* parent = nullptr);
    AboutWindow(const Details& details, QWidget* parent = nullptr);

    static QString versionLine(const QString& version, const QString& build);
    static QString creditLine(const QDate& today);
};
