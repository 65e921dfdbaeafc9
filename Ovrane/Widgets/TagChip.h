#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

// One tag of a tags field: its text on one line (shortened in the middle, the whole text as
// tooltip) and a remove button, in a capsule of the selection colour at most 220 points wide.
class TagChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 220;

    explicit TagChip(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QToolButton* m_remove;
};
