/*
 * Shows the manual in a text browser that shares a stack with an "unavailable" message. The short
 * constructor finds the entry page and hands over to the long one, which builds the widgets and
 * switches to the browser only when there is a page. From then on each click goes to follow(),
 * which asks LivretNavigation what to do. The browser's source is the only record of the current
 * page.
 */
#include "LivretView.h"

#include "LivretNavigation.h"
#include "LivretRepository.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString text(const char* french)
{
    return QCoreApplication::translate("OvraneLivret", french);
}

QWidget* unavailableState(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("livret.unavailable"));
    auto* column = new QVBoxLayout(widget);
    column->addStretch();
    auto* title = new QLabel(text("Livret indisponible"), widget);
    QFont font = title->font();
    // The title grows with the user's font: 10 points become 14.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* description = new QLabel(text("Le livret n'a pas été trouvé dans cette version de l'app."), widget);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    description->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description);
    column->addStretch();
    return widget;
}

} // namespace

LivretView::LivretView(bool montreFermer, QWidget* parent)
    : LivretView(montreFermer, LivretRepository::indexURL(QLocale()), LivretRepository::rootURL(), parent)
{
}

LivretView::LivretView(bool montreFermer, const std::optional<QUrl>& entryPage, const QUrl& root, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_openOutside([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("livret"));
    setWindowTitle(text("Livret"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (montreFermer) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 8, 8);
        auto* close = new QPushButton(text("Fermer"), this);
        close->setObjectName(QStringLiteral("livret.close"));
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        // Closes the window the view sits in; closing the view alone would leave an empty window
        // when it is embedded in one.
        connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
        bar->addWidget(close);
        bar->addStretch();
        column->addLayout(bar);
    }

    m_stack = new QStackedLayout;
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("livret.page"));
    // Otherwise the browser would load a clicked link by itself, before follow() could refuse it.
    // anchorClicked is still emitted.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->document()->setDocumentMargin(24);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &LivretView::follow);
    // The first widget added to a stack is the one shown, so the message stays up unless an entry
    // page is given below.
    m_stack->addWidget(unavailableState(this));
    m_stack->addWidget(m_browser);
    column->addLayout(m_stack);

    if (entryPage) {
        m_browser->setSource(*entryPage);
        m_stack->setCurrentWidget(m_browser);
    }
}

// Tells which side of the stack is up, not whether the page's content could be loaded.
bool LivretView::isShowingPage() const
{
    return m_stack->currentWidget() == m_browser;
}

// Empty when the view was built without an entry page, as the browser exists even then.
QUrl LivretView::currentPage() const
{
    return m_browser->source();
}

void LivretView::follow(const QUrl& link)
{
    // Taken once, before setSource() changes it, so that the decision and the resolved target rest
    // on the same page.
    const QUrl current = m_browser->source();
    switch (LivretNavigation::decide(link, current, m_root)) {
    case LivretNavigation::Decision::stayInManual: {
        const QUrl target = LivretNavigation::resolved(link, current);
        // The pages are compared without their anchors. On "index.html#a", a link to "#b" resolves
        // to "index.html#b": the page is the same, so the browser scrolls instead of loading it
        // again. A link without an anchor goes through setSource() even when it names the current
        // page.
        QUrl page = target;
        page.setFragment(QString());
        QUrl here = current;
        here.setFragment(QString());
        if (page == here && target.hasFragment())
            m_browser->scrollToAnchor(target.fragment());
        else
            m_browser->setSource(target);
        break;
    }
    case LivretNavigation::Decision::openOutside:
        // The link goes out as it was clicked. While a manual page is shown, a relative link takes
        // the manual's scheme and does not reach this case.
        m_openOutside(link);
        break;
    case LivretNavigation::Decision::refuse:
        break;
    }
}
