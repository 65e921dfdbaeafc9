/*
 * Fills a fixed-size column of labels from a Details value and builds the web addresses behind its
 * links. The short constructor gathers Details from the build, the process and the clock, then
 * delegates to the one that takes them, so a caller can supply its own values. Addresses grow as
 * text (site, language prefix, slug, page) and become links only once pageURL accepts the whole; a
 * refused address leaves its label out.
 */
#include "App/AboutWindow.h"

#include "App/BuildInfo.h"
#include "App/LaunchEnvironment.h"
#include "Resources/AppResources.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace AboutSite {

// Only the language counts, not the country: de_CH gives "/de", while pt_BR matches nothing in the
// list and gives an empty text.
QString localizedSitePathPrefix(const QLocale& locale)
{
    QString code = QLocale::languageToCode(locale.language());
    // The C locale names no real language, so it is treated as French, which is not in the list
    // below and therefore gets no prefix.
    if (locale.language() == QLocale::C || code.isEmpty())
        code = QStringLiteral("fr");
    for (const char* prefixed : {"en", "de", "it", "es"}) {
        if (code == QLatin1String(prefixed))
            return QLatin1Char('/') + code;
    }
    return {};
}

// "org.example.Viewer" gives "viewer", and so does "viewer.example.com", where the last component
// is "com" and the first is taken. Empty components are skipped, so a trailing dot changes
// nothing. The test for "com" is case-sensitive, as lowering comes after it.
QString siteSlugFromBundleIdentifier(const QString& bundleIdentifier)
{
    const QStringList components = bundleIdentifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return {};
    const QString chosen = components.last() == QLatin1String("com") ? components.first() : components.last();
    return chosen.toLower();
}

// The site text should have no slash at its end, because the next piece brings its own: German and
// the slug "viewer" add "/de/viewer", French adds "/viewer".
QString base(const QString& site, const QLocale& locale, const QString& bundleIdentifier)
{
    return site + localizedSitePathPrefix(locale) + QLatin1Char('/') + siteSlugFromBundleIdentifier(bundleIdentifier);
}

std::optional<QUrl> pageURL(const QString& base, const QString& page)
{
    // StrictMode refuses malformed text instead of repairing it. The tests below then drop what
    // parses but is no web address: an empty site leaves a path without a scheme, and a local file
    // address has no host.
    const QUrl url(base + page, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace AboutSite

namespace {

QLabel* linkLabel(const QUrl& url, const QString& title, const QString& accessibleId, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Both values land inside markup, so both are escaped. The two-argument arg() replaces in a
    // single pass; chained calls could take a percent code in the encoded address for a
    // placeholder.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), title.toHtmlEscaped()));
    label->setOpenExternalLinks(true);
    // Lets the link be reached and followed with the keyboard as well as the mouse.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(accessibleId);
    label->setAccessibleName(title);
    return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // such.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutWindow::Details AboutWindow::currentDetails()
{
    Details details;
    details.displayName = QGuiApplication::applicationDisplayName();
    if (details.displayName.isEmpty())
        details.displayName = QStringLiteral("Ovrane");
    // These macros must expand to string literals, as QStringLiteral accepts nothing else.
    details.version = QStringLiteral(OVRANE_VERSION_TEXT);
    details.build = QStringLiteral(OVRANE_BUILD_TEXT);
    details.site = QStringLiteral(OVRANE_MAKER_SITE_TEXT);
    details.bundleIdentifier = QString::fromLatin1(LaunchEnvironment::bundleIdentifier);
    details.locale = QLocale();
    details.today = QDate::currentDate();
    return details;
}

QString AboutWindow::versionLine(const QString& version, const QString& build)
{
    // An empty part shows as "?": no version and build 12 read "Version ? (build 12)" in the
    // untranslated text.
    return AppResources::text("Version %1 (build %2)").arg(version.isEmpty() ? QStringLiteral("?") : version,
                                                             build.isEmpty() ? QStringLiteral("?") : build);
}

QString AboutWindow::creditLine(const QDate& today)
{
    // The year as plain digits: never a thousands separator.
    return AppResources::text("© %1 Les auteurs d'Ovrane").arg(QString::number(today.year()));
}

AboutWindow::AboutWindow(QWidget* parent)
    : AboutWindow(currentDetails(), parent)
{
}

AboutWindow::AboutWindow(const Details& details, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("about"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("about.icon"));
    // The pixmap is drawn for the screen's pixel ratio: at a ratio of 2 it holds 192 by 192 pixels
    // yet still fills the 96 by 96 label sharply.
    icon->setPixmap(QIcon(QStringLiteral(":/Ovrane/icons/ovrane.svg")).pixmap(QSize(96, 96), devicePixelRatioF()));
    icon->setFixedSize(96, 96);
    icon->setAccessibleName(QString()); // decorative
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = plainLabel(details.displayName.isEmpty() ? QStringLiteral("Ovrane") : details.displayName, this);
    name->setObjectName(QStringLiteral("about.name"));
    QFont nameFont = name->font();
    // Scales the inherited size instead of fixing one, so the name follows the user's font: 10
    // points become 14.5.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.45);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    column->addWidget(name);

    auto* creditColumn = new QVBoxLayout;
    creditColumn->setSpacing(4);
    QLabel* credit = plainLabel(creditLine(details.today), this);
    credit->setObjectName(QStringLiteral("about.credit"));
    creditColumn->addWidget(credit);
    // The bare site is checked as an address of its own, without language or slug, and its text
    // doubles as the link's title.
    if (const std::optional<QUrl> site = AboutSite::pageURL(details.site, QString()))
        creditColumn->addWidget(linkLabel(*site, details.site, QStringLiteral("about.site"), this));
    column->addLayout(creditColumn);

    QLabel* version = plainLabel(versionLine(details.version, details.build), this);
    version->setObjectName(QStringLiteral("about.version"));
    version->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(version);

    auto* linkColumn = new QVBoxLayout;
    linkColumn->setSpacing(4);
    if (!details.site.isEmpty()) {
        const QString base = AboutSite::base(details.site, details.locale, details.bundleIdentifier);
        if (const std::optional<QUrl> support = AboutSite::pageURL(base, QStringLiteral("/support.html")))
            linkColumn->addWidget(linkLabel(*support, AppResources::text("Support"), QStringLiteral("about.support"), this));
        if (const std::optional<QUrl> privacy = AboutSite::pageURL(base, QStringLiteral("/privacy.html")))
            linkColumn->addWidget(linkLabel(*privacy, AppResources::text("Confidentialité"), QStringLiteral("about.privacy"), this));
    }
    column->addLayout(linkColumn);

    setFixedWidth(340);
    // Wrapped labels grow taller as the width shrinks, so the height is asked for at the final
    // width, and only after all rows are in the column. A row added later would not be counted.
    setFixedHeight(column->totalHeightForWidth(340));
}
