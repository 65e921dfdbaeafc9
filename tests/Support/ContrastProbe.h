#pragma once

// The contrast of texts as drawn: a window is grabbed and every visible label's rectangle is
// probed in its pixels, its background being the commonest colour there and its ink the
// pixel farthest from it (WCAG's relative luminance and contrast ratio).

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ContrastProbe {

inline double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline double drawnContrast(const QImage& picture, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    return best;
}

struct Probe {
    QString text;
    double ratio;
};

// Every visible, enabled label with a text under `root`, probed in a grab of `window`.
inline QList<Probe> labels(QWidget* root, QWidget* window)
{
    const QImage picture = window->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    QList<Probe> probes;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect seen = label->visibleRegion().boundingRect();
        if (seen.width() < 8 || seen.height() < 8)
            continue;
        const QRect inPicture = QRect(label->mapTo(window, seen.topLeft()) * scale, seen.size() * scale).intersected(picture.rect());
        if (!inPicture.isEmpty())
            probes.append({label->text(), drawnContrast(picture, inPicture)});
    }
    return probes;
}

} // namespace ContrastProbe
