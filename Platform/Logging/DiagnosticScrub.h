#pragma once

#include <QString>
#include <QStringList>

// Takes out of a diagnostic text what would tell who and where the user is, so it can be
// shown, logged and copied: the given literals (the cloud container's identifier, the cloud
// folder's path) first, then account identifiers ("_" + 32 hexadecimal digits), device
// identifiers (32 hexadecimal digits on their own), file URLs, absolute paths under the
// folders that hold users' files (home folders, /root, /run/user, /media, /mnt, /tmp, /var,
// and the other platform's /Users, /private, /Volumes …) and this computer's host name.
namespace DiagnosticScrub {

struct Literal {
    QString text;
    QString placeholder;
};

QString scrub(const QString& text, const QList<Literal>& literals = {});

} // namespace DiagnosticScrub
