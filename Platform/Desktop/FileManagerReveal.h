#pragma once

#include <QString>

// Shows a file in the desktop's file manager: the FileManager1 service of the session bus
// selects it in its folder; without a session bus or that service, the folder holding it is
// opened with the desktop's default application.
namespace FileManagerReveal {

enum class Road { fileManagerService, folderOpened, none };

Road reveal(const QString& path);

} // namespace FileManagerReveal
