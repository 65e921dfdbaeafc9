#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The one look of every placeholder: a symbol, a title, an explanation at most 320 pixels wide
// and optional buttons, centred in the space it is given.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr int messageWidth = 320;

    explicit EmptyStateView(QWidget* parent = nullptr);
    EmptyStateView(const QString& systemImage, const QString& title, const QString& message, QWidget* parent = nullptr);

    void setContent(const QString& systemImage, const QString& title, const QString& message);
    // Removes the buttons; `addAction` adds one (the prominent one as the default button).
    void clearActions();
    QPushButton* addAction(const QString& text, std::function<void()> action, bool prominent = false);

    QString systemImage() const { return m_systemImage; }
    QString title() const;
    QString message() const;
    QList<QPushButton*> actions() const { return m_buttons; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateSymbol();

    QString m_systemImage;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
    QHBoxLayout* m_buttonRow;
    QList<QPushButton*> m_buttons;
};
