#pragma once

#include <QIcon>

// The symbols the views show, by their symbol name ("doc.text"): the desktop theme's icon
// when it has one, else Ovrane's own SVG compiled into the resources.
namespace SymbolIcon {

QIcon icon(const char* symbol);

} // namespace SymbolIcon
