#pragma once

// Where a model file is stored, as far as this machine can tell.
enum class FileLocationKind { local, iCloud, externalDrive, network };

#include <QString>

namespace FileLocationKinds {

// "Stockage interne", "Dossier cloud", "Disque externe", "Partage réseau (NAS)".
QString title(FileLocationKind kind);
// "internaldrive.fill", "icloud.fill", "externaldrive.fill", "network".
QString systemImage(FileLocationKind kind);

} // namespace FileLocationKinds
