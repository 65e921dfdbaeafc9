#include "Widgets/DialogTitleRoom.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace DialogTitleRoom {

int widthFor(const QWidget* dialog)
{
    QFont font = dialog->font();
    font.setBold(true); // title bars commonly draw the title bold: the wider of the two
    return QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + decorations;
}

void apply(QWidget* dialog)
{
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), widthFor(dialog)));
}

} // namespace DialogTitleRoom
