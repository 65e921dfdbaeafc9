#pragma once

#include <QString>
#include <QStringList>

// The files an import did not take, by reason, for what the user is told: how many of each and
// the names of the first few (a folder of thousands keeps a handful of names, never them all).
// A name is the file's as the user knows it: its name when the user named the file itself, its
// path inside the folder when a folder was imported.
struct SkippedFiles {
    enum class Reason {
        unreadable,     // could not be read: permissions, a broken link, a volume gone, a folder not listed
        disabledFormat, // a format the catalogue takes, turned off in Général › Formats importés
        unknownFormat,  // a format Ovrane does not read
    };
    struct Group {
        int count = 0;
        QStringList names; // the first namedAtMost
    };
    static constexpr int namedAtMost = 5;

    Group unreadable;
    Group disabledFormat;
    Group unknownFormat;

    void add(Reason reason, const QString& name);
    void add(const SkippedFiles& other);
    bool isEmpty() const { return unreadable.count == 0 && disabledFormat.count == 0 && unknownFormat.count == 0; }

    // One sentence per reason that has files, in the order above: how many, why, and which.
    QStringList lines() const;
};
