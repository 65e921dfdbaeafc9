#pragma once

#include <QMetaType>
#include <QString>

// Something the mirror did by itself that the user must hear of, with the way back when there
// is one. Taken from the engine after each piece of work (MirrorEngine::takeNotices()).
struct MirrorNotice {
    enum class Kind {
        // Two catalogues met in the folder (both computers started it at once): this computer's
        // catalogue joined the other one, after a protective copy of the store; the two are
        // merged. The way back: restoring that copy.
        joinedOtherCatalogue,
        // Two catalogues met in the folder: this one is kept, and the other computer joins it.
        keptThisCatalogue,
        // A segment of another computer was lost or damaged for good: what it held was taken
        // from that computer's newest snapshot instead.
        recoveredFromSnapshot,
        // A segment of this computer's journal was lost or damaged in the folder: what it held
        // was written again.
        journalRewritten,
    };

    Kind kind = Kind::joinedOtherCatalogue;
    QString device; // the other computer concerned, when there is one

    QString description() const;
    // The catalogue was replaced by a merge, so the user hears of it at once, in the catalogue
    // window too; the way back is the protective copy taken before it.
    bool hasWayBack() const { return kind == Kind::joinedOtherCatalogue; }
};

Q_DECLARE_METATYPE(MirrorNotice)
