#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedLayout;
class QTextBrowser;

// The manual's window content: the entry page of the reader's language in a text browser, or
// "Livret indisponible" when no page is found. Its own pages open in it; web links open in the
// desktop's browser; nothing else is followed. A new view always starts on the entry page.
class LivretView : public QWidget {
    Q_OBJECT
public:
    // `montreFermer` adds a "Fermer" button (Escape) that closes the view's window.
    explicit LivretView(bool montreFermer, QWidget* parent = nullptr);
    // Shows the given entry page (or the unavailable state without one).
    LivretView(bool montreFermer, const std::optional<QUrl>& entryPage, const QUrl& root, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }
    bool isShowingPage() const;
    QUrl currentPage() const;
    // Follows a link as a click on it does.
    void follow(const QUrl& link);

    // Where links that leave the manual go (the desktop's handler by default).
    void setOpenOutside(std::function<void(const QUrl&)> open) { m_openOutside = std::move(open); }

private:
    QTextBrowser* m_browser = nullptr;
    QStackedLayout* m_stack = nullptr;
    QUrl m_root;
    std::function<void(const QUrl&)> m_openOutside;
};
