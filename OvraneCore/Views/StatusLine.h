#pragma once

#include "Style/StatusColor.h"

#include <QString>
#include <QWidget>

class QLabel;

// A status message as every view shows one: a symbol, then the text, both in a status colour
// (an error, a warning), drawn again in the shades of the other scheme when the palette turns
// light or dark. The text wraps and can be selected; an empty text hides the line.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    StatusLine(const QString& symbol, StatusColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setStatus(const QString& symbol, StatusColor color);
    StatusColor color() const { return m_color; }
    QLabel* textLabel() const { return m_text; }
    QLabel* symbolLabel() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    QString m_symbolName;
    StatusColor m_color;
    QLabel* m_symbol;
    QLabel* m_text;
};
