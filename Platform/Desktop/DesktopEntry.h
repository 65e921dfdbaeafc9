#pragma once

#include "Core/Result.h"
#include "Desktop/DesktopEntryError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// An application's desktop entry (freedesktop Desktop Entry files, "*.desktop"): what it is
// called and the command it starts with. Only the [Desktop Entry] group is read; the Exec
// value is split into arguments by the format's quoting rules, its field codes left in place.
struct DesktopEntry {
    QString name;          // Name, or Name[<language>] for the current locale when present
    QStringList command;   // Exec split into the program and its arguments
    QString tryExec;

    // At most this many bytes are read of a file.
    static constexpr qint64 maxFileBytes = 1 << 20;

    static Result<DesktopEntry, DesktopEntryError> read(const QString& path);
    // `language` is the locale's name ("fr_FR"); Name[fr_FR] beats Name[fr] beats Name.
    static Result<DesktopEntry, DesktopEntryError> parse(const QByteArray& bytes, const QString& language);
    // The Exec value split into arguments (general escapes, then double quotes with \" \` \$ \\).
    static Result<QStringList, DesktopEntryError> splitCommand(const QString& exec);
};
