#pragma once

#include <QWidget>

class QTimer;

// An indeterminate progress indicator that appears only once `delay` has passed; it keeps its
// place in the layout while invisible.
class DelayedProgressView : public QWidget {
    Q_OBJECT
public:
    explicit DelayedProgressView(int delayMilliseconds = 250, QWidget* parent = nullptr);
    bool isIndicatorVisible() const { return m_isVisible; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_indicator;
    QTimer* m_timer;
    bool m_isVisible = false;
};
