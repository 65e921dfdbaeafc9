#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace OvraneQuickLook::SectionLayout {

// A vertical stack aligned to the leading edge, the layout of every section.
QVBoxLayout* stack(QWidget* section);
// The section title: bold, subheadline size, with its symbol when the icon theme has one.
QWidget* titleRow(const QString& title, const QString& themeIcon, QWidget* parent);
// A labelled row: title leading, value trailing (wrapping to the trailing edge), selectable.
QWidget* valueRow(const QString& title, const QString& value, QWidget* parent, bool boldValue = false,
                  bool callout = false);
// Text that can be selected with the mouse and the keyboard.
QLabel* selectableLabel(const QString& text, QWidget* parent);

} // namespace OvraneQuickLook::SectionLayout
