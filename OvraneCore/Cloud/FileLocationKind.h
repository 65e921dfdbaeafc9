#pragma once

// The kind of storage that holds a model file, as far as this machine can tell
// (FileLocationDetector); the cloud kind is the user's cloud folder.
enum class FileLocationKind { local, cloud, externalDrive, network };

#include <QString>

namespace FileLocationKinds {

// "Stockage interne", "Dossier cloud", "Disque externe", "Partage réseau (NAS)".
QString title(FileLocationKind kind);
// "internaldrive.fill", "icloud.fill", "externaldrive.fill", "network".
QString systemImage(FileLocationKind kind);

} // namespace FileLocationKinds
