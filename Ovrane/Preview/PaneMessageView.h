#pragma once

#include <QWidget>

class QLabel;

// A centred message filling a pane: a symbol, a title and a wrapping explanation (the empty,
// several-objects, error and not-found states of the preview, the inspector and the viewer).
class PaneMessageView : public QWidget {
    Q_OBJECT
public:
    explicit PaneMessageView(QWidget* parent = nullptr);

    void setMessage(const char* symbol, const QString& title, const QString& message);
    QString title() const;
    QString message() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
};
