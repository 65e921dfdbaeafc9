#pragma once

#include <QPushButton>

// A flat button of a column of actions: its symbol, then its title on as many lines as the
// column's width needs, so a long title ("Afficher dans le gestionnaire de fichiers") is never
// cut in a narrow column. The title stays the button's text and accessible name; the palette's
// button text colour draws it (a destructive action sets its own).
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The padding around the content and the room the symbol takes before the text.
    QMargins padding() const;
    int symbolWidth() const;
    // The title's rectangle for that width of text, wrapped at word boundaries.
    QRect textBounds(int textWidth) const;
};
