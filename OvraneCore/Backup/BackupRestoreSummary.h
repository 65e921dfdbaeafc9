#pragma once

#include <QString>

// What a restore added, counted, and the text shown to the user.
struct BackupRestoreSummary {
    int objectsAdded = 0;
    int objectsAlreadyPresent = 0;
    int objectsToRelink = 0;
    int librariesAdded = 0;
    int tagsAdded = 0;
    int printRecordsAdded = 0;
    int membershipsAdded = 0;
    int thumbnailsRestored = 0;
    int thumbnailsMissing = 0;
    int printerProfilesAdded = 0;
    int spoolsAdded = 0;
    int projectsAdded = 0;
    int projectItemsAdded = 0;
    // Objects already in the catalogue that gained tags, a thumbnail or a mesh fingerprint.
    int objectsCompleted = 0;

    // "Rien ne manquait : …" when nothing was added or completed, else the summary line with
    // the completed, relink and missing-thumbnail lines when they apply.
    QString message() const;

    bool operator==(const BackupRestoreSummary&) const = default;
};
