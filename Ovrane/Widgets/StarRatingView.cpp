/*
 * Draws a row of stars and turns clicks, keys and screen reader actions into rating changes. Each
 * of these inputs ends in edit, which stores the value through setRating and then emits
 * ratingEdited; a direct call to setRating emits no ratingEdited. Painting and hit testing both
 * take their geometry from starRect, so they cannot drift apart. The accessible interface comes
 * from a factory that the first view constructed installs, and it works through the view's public
 * methods.
 */
#include "Widgets/StarRatingView.h"

#include "Resources/AppResources.h"
#include "Style/StatusColor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace {

// The control as screen readers see it: one adjustable element with a spoken value.
class StarRatingAccessible : public QAccessibleWidget {
public:
    explicit StarRatingAccessible(StarRatingView* view) : QAccessibleWidget(view, QAccessible::Slider) {}

    StarRatingView* view() const { return static_cast<StarRatingView*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return view()->label();
        if (t == QAccessible::Value)
            return view()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    // The stars are painted, not child widgets, so there is nothing below this element to walk
    // through.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::increaseAction())
            view()->increment();
        else if (name == QAccessibleActionInterface::decreaseAction())
            view()->decrement();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks with the class name from the meta-object, so renaming the view or putting it in a
// namespace would break the match. Null leaves the object to other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("StarRatingView") && object && object->isWidgetType())
        return new StarRatingAccessible(static_cast<StarRatingView*>(object));
    return nullptr;
}

QPainterPath starPath(const QRectF& box)
{
    QPainterPath path;
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.45;
    // Ten corners alternate between the outer and inner radius, 36 degrees apart. The first is at
    // -90 degrees, which is the top because y grows downwards; the second is at -54 on the inner
    // radius.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

StarRatingView::StarRatingView(int maximum, const QString& label, QWidget* parent)
    : QWidget(parent), m_maximum(std::max(1, maximum)), m_label(label)
{
    // A static local is initialised once, so later views do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRatingView::setRating(int rating)
{
    // A host that writes back the value it just received from ratingEdited stops here, without a
    // repaint or a second accessibility event. Other values are stored as given, without clamping.
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
}

QString StarRatingView::accessibleValue() const
{
    if (m_rating < 1)
        return AppResources::text("Aucune note");
    return AppResources::text("%1 sur %2").arg(m_rating).arg(m_maximum);
}

QSize StarRatingView::sizeHint() const
{
    // For five stars the width is 4 + 80 + 16 = 100 and the height 4 + 16 = 20.
    return {2 * padding + m_maximum * starSize + (m_maximum - 1) * starSpacing, 2 * padding + starSize};
}

QRect StarRatingView::starRect(int star) const
{
    return {padding + (star - 1) * (starSize + starSpacing), padding, starSize, starSize};
}

// With the margins added, star 1 covers x from 0 to 19 and star 2 from 20 to 39: the zones touch
// without overlapping, so the first match is the only one.
int StarRatingView::starAt(const QPoint& point) const
{
    for (int star = 1; star <= m_maximum; ++star) {
        // Each star owns half the gap on either side, so a click between two stars counts.
        if (starRect(star).adjusted(-starSpacing / 2, -padding, starSpacing / 2, padding).contains(point))
            return star;
    }
    return 0;
}

void StarRatingView::increment()
{
    // At the maximum the value stays the same, yet edit still emits ratingEdited.
    edit(std::min(m_maximum, m_rating + 1));
}

void StarRatingView::decrement()
{
    edit(std::max(0, m_rating - 1));
}

void StarRatingView::edit(int rating)
{
    // Stored before the signal, so a listener that reads rating() already sees the new value.
    setRating(rating);
    emit ratingEdited(rating);
}

void StarRatingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor filled = StatusColor::ratingStar().resolve(StatusColor::Environment::fromPalette(palette()));
    const QColor empty = palette().color(QPalette::PlaceholderText);
    for (int star = 1; star <= m_maximum; ++star) {
        const QPainterPath path = starPath(QRectF(starRect(star)).adjusted(0.5, 0.5, -0.5, -0.5));
        if (star <= m_rating) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(filled);
        } else {
            painter.setPen(QPen(empty, 1.2));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the frame
        // sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void StarRatingView::mousePressEvent(QMouseEvent* event)
{
    const int star = starAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || star == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // With a rating of 3, a click on star 3 gives 0 and a click on star 2 gives 2.
    edit(m_rating == star ? 0 : star);
}

void StarRatingView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // Shift and the keypad flag are not in this mask, so arrows pressed with them still step
        // the rating.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            event->ignore();
            return;
        }
        if (key == Qt::Key_Right || key == Qt::Key_Up)
            increment();
        else
            decrement();
        event->accept();
        return;
    }
    // Digits of any script: the text's characters must all be decimal digits.
    const QString text = event->text();
    // Keys without text, such as a lone modifier, start as false and go to the base class.
    bool allDigits = !text.isEmpty();
    int value = 0;
    for (const QChar c : text) {
        const int digit = c.digitValue();
        // The category test keeps out characters such as a superscript two, which is a number but
        // not a decimal digit.
        if (c.category() != QChar::Number_DecimalDigit || digit < 0) {
            allDigits = false;
            break;
        }
        value = value * 10 + digit;
        // Stopping as soon as the maximum is passed keeps a long text from growing the value
        // further. With a maximum of 5, "7" goes to the base class, while "0" clears the rating.
        if (value > m_maximum)
            break;
    }
    if (!allDigits || value > m_maximum) {
        QWidget::keyPressEvent(event);
        return;
    }
    edit(value);
    event->accept();
}
