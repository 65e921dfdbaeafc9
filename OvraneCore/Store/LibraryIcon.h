#pragma once

#include <QStringList>

// The symbol names offered as library icons; the first is every library's default.
namespace LibraryIcon {

const QStringList& symbolNames();

} // namespace LibraryIcon
