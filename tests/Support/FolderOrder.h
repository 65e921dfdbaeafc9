#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The check every module's folder-order test makes. The module's folders stand in tiers,
// lowest first: a file includes only files of its own folder or of the folders of lower tiers,
// so no include cycle can form between folders, and folders of one tier are siblings that
// include none of each other. A module whose order is a plain line gives each folder a tier of
// its own. Files at the module's root (its program's entry point) stand above every folder.
//
// Every way of naming a file counts: "Folder/…" and <Folder/…> from the module's root, and a
// quoted path relative to the including file ("../Folder/…"); each names the file it opens,
// whatever its spelling. An include that names no file of this module belongs to another one
// (a Platform layer may share a folder's name) and is passed over.
namespace FolderOrder {

using Tiers = QList<QStringList>;

// The module's folder from a test folder's source path and the module's path from the
// repository root ("tests/Ovrane/App" and "Ovrane" give ".../Ovrane").
QString moduleFolder(const char* testSourceDir, const char* module);

// A line: each folder in a tier of its own.
Tiers line(const QStringList& order);

// What breaks the order, one sentence each: a folder of code without a place, an include that
// reaches a sibling of its tier or a higher tier. `filesRead` (when given) gets the number of
// files read.
QStringList violations(const QString& moduleFolder, const Tiers& tiers, int* filesRead = nullptr);

// Reports every violation as a test failure; at least `minimumFiles` files must have been read.
void expectHolds(const QString& moduleFolder, const Tiers& tiers, int minimumFiles);
void expectHolds(const QString& moduleFolder, const QStringList& order, int minimumFiles);

} // namespace FolderOrder
