#pragma once

class QWidget;

// A small dialog is as wide as its fields ask, and a window manager cuts a title longer than
// its title bar ("Renommer la bibli…"). This widens a dialog, never narrows it, so that its
// window title fits beside the title bar's buttons.
namespace DialogTitleRoom {

// The room the title bar's buttons and margins take beside the title, in pixels.
inline constexpr int decorations = 150;

// The width the dialog's title asks: its text in the title bar's (bold) font, plus the
// decorations.
int widthFor(const QWidget* dialog);
// Raises the dialog's minimum width to widthFor() when it is less.
void apply(QWidget* dialog);

} // namespace DialogTitleRoom
