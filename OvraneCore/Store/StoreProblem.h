#pragma once

#include "Persistence/PersistenceError.h"

#include <QString>

// Why the catalogue does not run on its store file, as the window tells it: the cloud mirror
// could not serve (the store itself is fine), or the store file is damaged, cannot be written,
// sits on a full disk, or was written by a newer version. Apart from the cloud, the application
// then runs on a temporary catalogue and leaves the file untouched; the database settings
// offer the way back (starting from a new store, the old one kept aside).
struct StoreProblem {
    enum class Kind { none, cloudUnavailable, damaged, notWritable, diskFull, newerVersion };

    Kind kind = Kind::none;

    // What SQLite and the set-up said, told as the file's problem.
    static StoreProblem fromError(const PersistenceError& error);

    // Whether the store file itself is in question (the database settings can help).
    bool concernsTheStoreFile() const { return kind != Kind::none && kind != Kind::cloudUnavailable; }
    // The banner's French title ("Synchronisation cloud indisponible" for the cloud).
    QString title() const;
    // The banner's French detail, saying what becomes of this session's changes.
    QString detail(bool isTemporary) const;

    friend bool operator==(const StoreProblem&, const StoreProblem&) = default;
};
