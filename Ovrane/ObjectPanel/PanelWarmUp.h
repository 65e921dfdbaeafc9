#pragma once

#include <QObject>
#include <QList>
#include <QPointer>

class QWidget;

// Paints off screen, one piece per turn of the event loop while the application is idle, the
// kinds of widget the object tabs are made of (titled sections in each font, icons, buttons,
// editors, the rating and tags fields), so the first object the user selects does not pay, in
// its own frame, for the first use of their fonts, the style's images and the icon plugins.
class PanelWarmUp : public QObject {
    Q_OBJECT
public:
    // `host` lends its style, palette and font; the pieces are made and deleted inside it,
    // never shown.
    explicit PanelWarmUp(QWidget& host);

    // A page of the host not shown yet, painted off screen after the pieces.
    void addPage(QWidget& page) { m_pages.append(&page); }
    // Starts at the next idle turn (once; later calls do nothing).
    void start();
    bool isDone() const { return m_next < 0; }

private:
    void step();
    QWidget* makePiece(int index, QWidget* parent);
    void render(QWidget& widget);

    static constexpr int pieceCount = 6;

    QPointer<QWidget> m_host;
    QList<QPointer<QWidget>> m_pages;
    int m_next = 0;
    bool m_started = false;
};
