/*
 * Stacks three centred labels between two stretches, so the group stays in the vertical middle of
 * the pane, and fills or hides them in one call.
 */
#include "Preview/PaneMessageView.h"

#include "Views/Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

PaneMessageView::PaneMessageView(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_title(new QLabel(this)), m_message(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QLabel* label : {m_symbol, m_title, m_message}) {
        label->setAlignment(Qt::AlignHCenter);
        // Titles and messages may hold any characters: as plain text, a < is shown as it is, not
        // read as markup.
        label->setTextFormat(Qt::PlainText);
        // The wrapped message takes the column's width (an alignment in the layout would keep
        // it at its one-line width and cut the lines below the first ones).
        if (label == m_message)
            layout->addWidget(label);
        else
            layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    layout->setSpacing(8);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    m_title->setFont(font);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_symbol->setAccessibleName(QString());
}

void PaneMessageView::setMessage(const char* symbol, const QString& title, const QString& message)
{
    const QIcon icon = Symbols::icon(symbol);
    m_symbol->setPixmap(icon.pixmap(40, 40));
    // A null icon or an empty title hides its label, and the layout then gives it no room, so no
    // gap is left. The message label stays even when empty.
    m_symbol->setVisible(!icon.isNull());
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    m_message->setText(message);
}

QString PaneMessageView::title() const { return m_title->text(); }
QString PaneMessageView::message() const { return m_message->text(); }
