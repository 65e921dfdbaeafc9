#pragma once

#include <QString>
#include <QWidget>

// Shows and edits an integer rating as a row of stars: a click on star n sets n (or clears the
// rating when it is already n); with the focus, the arrows step it by one within 0…maximum
// (not with Ctrl, Alt or Meta, which pass on) and a digit key sets it when within range, any
// script's decimal digits included. Screen readers see one element with the label, the value
// "Aucune note" or "n sur max", and increment and decrement actions. The rating lives with the
// host: changes are offered through `ratingEdited` and the control shows what setRating gives.
class StarRatingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int starSize = 16;
    static constexpr int starSpacing = 4;
    static constexpr int padding = 2;

    StarRatingView(int maximum, const QString& label, QWidget* parent = nullptr);

    int rating() const { return m_rating; }
    void setRating(int rating);
    int maximum() const { return m_maximum; }
    QString label() const { return m_label; }
    // "Aucune note" below 1, else "n sur max".
    QString accessibleValue() const;
    // The star under a point of the widget (1…maximum), or 0.
    int starAt(const QPoint& point) const;
    QRect starRect(int star) const;

    void increment();
    void decrement();

    QSize sizeHint() const override;

signals:
    void ratingEdited(int rating);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edit(int rating);

    int m_rating = 0;
    int m_maximum;
    QString m_label;
};
