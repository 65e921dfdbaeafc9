/*
 * Gives each storage kind a French title, passed through CoreResources::text, and a fixed symbol
 * name that is not. Both switches name every kind, so a new kind needs a case in each.
 */
#include "Cloud/FileLocationKind.h"

#include "Resources/CoreResources.h"

namespace FileLocationKinds {

QString title(FileLocationKind kind)
{
    switch (kind) {
    case FileLocationKind::local:
        return CoreResources::text("Stockage interne");
    case FileLocationKind::cloud:
        return CoreResources::text("Dossier cloud");
    case FileLocationKind::externalDrive:
        return CoreResources::text("Disque externe");
    case FileLocationKind::network:
        return CoreResources::text("Partage réseau (NAS)");
    }
    // Only a value outside the enumeration gets here and yields an empty title.
    return {};
}

QString systemImage(FileLocationKind kind)
{
    switch (kind) {
    case FileLocationKind::local:
        return QStringLiteral("internaldrive.fill");
    case FileLocationKind::cloud:
        return QStringLiteral("icloud.fill");
    case FileLocationKind::externalDrive:
        return QStringLiteral("externaldrive.fill");
    case FileLocationKind::network:
        return QStringLiteral("network");
    }
    // As in title(), an empty string stands for a value outside the enumeration.
    return {};
}

} // namespace FileLocationKinds
