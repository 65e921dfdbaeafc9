/*
 * Checks the built-in manual from three sides: which language is chosen, whether its pages are
 * consistent, and how its window follows links. The repository turns the reader's languages into
 * an ordered list of candidates, then takes the first one that has the page asked for. The page
 * check reads the embedded resources directly, and the window tests drive the view through its own
 * calls, without mouse clicks.
 */
#include "LivretNavigation.h"
#include "LivretRepository.h"
#include "LivretView.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(Livret, LanguagesFallBackToEnglishThenFrench)
{
    const QLocale c(QLocale::C);
    // The preferred list decides when it has something, and the locale only when it is empty. A
    // regional tag is reduced to a language on offer, so zh-Hant-TW ends at zh-Hans, and one
    // without a match, such as pt-BR, leaves just English and French. With nothing to go by,
    // French comes first.
    const struct {
        QStringList preferred;
        QLocale locale;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("fr-FR")}, c, {QStringLiteral("fr"), QStringLiteral("en")}},
        {{QStringLiteral("en-GB")}, c, {QStringLiteral("en"), QStringLiteral("fr")}},
        {{QStringLiteral("de")}, c, {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr")}},
        {{QStringLiteral("zh-Hant-TW")}, c, {QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("fr")}},
        {{QStringLiteral("pt-BR")}, c, {QStringLiteral("en"), QStringLiteral("fr")}},
        {{}, QLocale(QLocale::Italian), {QStringLiteral("it"), QStringLiteral("en"), QStringLiteral("fr")}},
        {{}, c, {QStringLiteral("fr"), QStringLiteral("en")}},
    };
    for (const auto& t : cases)
        EXPECT_EQ(LivretRepository::candidateLanguages(t.preferred, t.locale), t.expected) << t.preferred.join(',').toStdString();

    // The manual has French and English; German readers get English, then French without it.
    EXPECT_TRUE(LivretRepository::indexURL({QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr")})->path().endsWith(QStringLiteral("/en/index.html")));
    // A manual with a single empty page in French: the file only has to exist for its language to
    // be chosen.
    QTemporaryDir onlyFrench;
    QDir(onlyFrench.path()).mkpath(QStringLiteral("fr"));
    QFile page(onlyFrench.filePath(QStringLiteral("fr/index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_TRUE(LivretRepository::indexURL({QStringLiteral("en"), QStringLiteral("fr")}, onlyFrench.path())->path().endsWith(QStringLiteral("/fr/index.html")));
    // The fallback lies in the list of candidates, not in the lookup: Japanese alone finds
    // nothing, although a French page is there.
    EXPECT_FALSE(LivretRepository::indexURL({QStringLiteral("ja")}, onlyFrench.path()).has_value());
    EXPECT_TRUE(LivretRepository::pageURL(QStringLiteral("ligne-de-commande"), QStringLiteral("fr")).has_value());
    EXPECT_FALSE(LivretRepository::pageURL(QStringLiteral("ligne-de-commande"), QStringLiteral("ja")).has_value());
}

TEST(Livret, EveryLanguageHasTheSamePagesAndNoBrokenLink)
{
    const QStringList fr = QDir(QStringLiteral(":/OvraneLivret/Livret/fr")).entryList(QDir::Files);
    const QStringList en = QDir(QStringLiteral(":/OvraneLivret/Livret/en")).entryList(QDir::Files);
    EXPECT_EQ(fr, en);
    // Two missing folders would also compare equal, as two empty lists; this keeps the test from
    // passing on nothing.
    EXPECT_GE(fr.size(), 7);
    // The capture stops at a #, so a link to a section is checked by its page alone, and a link
    // that is only a section does not match. Every address captured must be the name of a page, so
    // a web address would fail too.
    const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        for (const QString& name : fr) {
            QFile file(QStringLiteral(":/OvraneLivret/Livret/%1/%2").arg(language, name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(file.readAll());
            for (auto match = href.globalMatch(html); match.hasNext();) {
                const QString target = match.next().captured(1);
                EXPECT_TRUE(fr.contains(target)) << language.toStdString() << "/" << name.toStdString() << " → " << target.toStdString();
            }
        }
    }
}

TEST(Livret, OwnPagesStayInTheWindowWebLinksGoOutsideOtherFilesNowhere)
{
    LivretView view(false);
    ASSERT_TRUE(view.isShowingPage());
    QList<QUrl> outside;
    view.setOpenOutside([&](const QUrl& url) { outside.append(url); });
    view.resize(760, 860);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventWaitMilliseconds));
    const QUrl index = view.currentPage();
    EXPECT_TRUE(index.path().endsWith(QStringLiteral("/index.html")));

    // A bare file name is resolved against the page being shown.
    view.follow(QUrl(QStringLiteral("catalogue.html")));
    EXPECT_TRUE(view.currentPage().path().endsWith(QStringLiteral("/catalogue.html")));
    const QUrl catalogue = view.currentPage();
    view.follow(QUrl(QStringLiteral("https://exemple.fr/aide")));
    EXPECT_EQ(outside, QList<QUrl>{QUrl(QStringLiteral("https://exemple.fr/aide"))});
    EXPECT_EQ(view.currentPage(), catalogue);
    for (const char* refused : {"file:///etc/passwd", "../../../Ovrane/icons/ovrane.svg", "qrc:/OvraneCore/symbols/doc.text.svg", "javascript:alert(1)"}) {
        view.follow(QUrl(QString::fromLatin1(refused)));
        EXPECT_EQ(view.currentPage(), catalogue) << refused;
    }
    // Still the one web link: the refused addresses were not handed to the outside handler either.
    EXPECT_EQ(outside.size(), 1);
    view.follow(QUrl(QStringLiteral("#importer")));
    // Only the path is compared, as the section may be part of the current address.
    EXPECT_EQ(view.currentPage().path(), catalogue.path());

    // A new view starts on the entry page again, not where another one was.
    LivretView second(true);
    EXPECT_EQ(second.currentPage(), index);
    // The constructor's flag decides whether the close button exists: true here, false for the
    // first view.
    EXPECT_NE(second.findChild<QWidget*>(QStringLiteral("livret.close")), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("livret.close")), nullptr);

    const QImage image = view.grab().toImage();
    const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR");
    if (!folder.isEmpty())
        image.save(folder + QStringLiteral("/livret.png"));
    // Looks at every second pixel in both directions, a quarter of them: at least 163,400 samples
    // for 760 × 860. An empty page would have next to no dark ones.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 500); // text is drawn
}

TEST(Livret, WithoutAnyPageTheUnavailableStateShows)
{
    LivretView view(false, std::nullopt, LivretRepository::rootURL());
    // The manual is built in, yet with nullopt as second argument the view does not fall back on
    // it and shows the placeholder.
    EXPECT_FALSE(view.isShowingPage());
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("livret.unavailable")), nullptr);
}
