/*
 * Maps each storage kind to its translated title and its icon name, with no state.
 */
#include "Services/FileLocationKind.h"

#include <QCoreApplication>

namespace FileLocationKinds {

QString title(FileLocationKind kind)
{
    // No default case, so compilers that check enum switches can point out a kind added without a
    // title. The return after the switch gives an empty string for a value outside the
    // enumeration.
    switch (kind) {
    case FileLocationKind::local:
        return QCoreApplication::translate("FileLocationKind", "Stockage interne");
    case FileLocationKind::iCloud:
        return QCoreApplication::translate("FileLocationKind", "Dossier cloud");
    case FileLocationKind::externalDrive:
        return QCoreApplication::translate("FileLocationKind", "Disque externe");
    case FileLocationKind::network:
        return QCoreApplication::translate("FileLocationKind", "Partage réseau (NAS)");
    }
    return {};
}

QString systemImage(FileLocationKind kind)
{
    // These names are identifiers, not shown text, so unlike the titles they do not go through
    // translation.
    switch (kind) {
    case FileLocationKind::local:
        return QStringLiteral("internaldrive.fill");
    case FileLocationKind::iCloud:
        return QStringLiteral("icloud.fill");
    case FileLocationKind::externalDrive:
        return QStringLiteral("externaldrive.fill");
    case FileLocationKind::network:
        return QStringLiteral("network");
    }
    return {};
}

} // namespace FileLocationKinds
