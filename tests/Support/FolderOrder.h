#pragma once

#include <QString>
#include <QStringList>

// The check every module's folder-order test makes: each folder of the module has a place in
// the order, and a file includes only files of its own folder or of the folders before it, so
// no include cycle can form between folders. Files at the module's root (its program's entry
// point) stand above every folder. An include naming a folder of this module but a file that
// is not in it belongs to another module (a Platform layer may share a folder's name) and is
// passed over.
namespace FolderOrder {

// The module's folder from a test folder's source path and the module's path from the
// repository root ("tests/Ovrane/App" and "Ovrane" give ".../Ovrane").
QString moduleFolder(const char* testSourceDir, const char* module);

// Reports every folder without a place and every include that goes up the order as a test
// failure; at least `minimumFiles` files must have been read.
void expectHolds(const QString& moduleFolder, const QStringList& order, int minimumFiles);

} // namespace FolderOrder
