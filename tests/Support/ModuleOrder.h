#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The check the modules' order makes, as FolderOrder makes the folders': each module includes
// its own files and those of the modules it stands on, never a file of a module above it or
// beside it, however the include is written: a name from a module's root that only a module it
// may not see holds, or a quoted path that climbs out of its folder ("../../OvraneCore/…") into
// such a module. An include that names no module's file (the system's, Qt's, a generated one)
// is passed over.
namespace ModuleOrder {

struct Module {
    QString folder;    // below the repository's root ("OvraneCore")
    QStringList sees;  // the folders of the modules it stands on
};

// The repository's root from a test folder's source path (tests/<Module>/<Folder>).
QString repositoryRoot(const char* testSourceDir);

// What breaks the order, one sentence each; `filesRead` (when given) gets the number of files
// read.
QStringList violations(const QString& repositoryRoot, const QList<Module>& modules, int* filesRead = nullptr);

// Reports every violation as a test failure; at least `minimumFiles` files must have been read.
void expectHolds(const QString& repositoryRoot, const QList<Module>& modules, int minimumFiles);

} // namespace ModuleOrder
