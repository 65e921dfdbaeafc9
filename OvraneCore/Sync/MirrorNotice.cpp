/*
 * Maps each kind of notice to the French text the user reads, passed through
 * CoreResources::text(). The text depends on the kind alone: the device a notice carries is not
 * put into it.
 */
#include "Sync/MirrorNotice.h"

#include "Resources/CoreResources.h"

QString MirrorNotice::description() const
{
    // No default label, so a compiler that checks enum switches can point out a kind added without
    // its text.
    switch (kind) {
    case Kind::joinedOtherCatalogue:
        // The one text that names a protective copy, in step with hasWayBack(), which is true for
        // this kind only.
        return CoreResources::text("Un autre ordinateur avait commencé un catalogue dans le dossier cloud au même moment : "
                                   "le catalogue de cet ordinateur l'a rejoint et les deux sont réunis. Une copie de protection "
                                   "a été faite juste avant : la restaurer depuis les sauvegardes rend au catalogue ce qui en "
                                   "aurait disparu.");
    case Kind::keptThisCatalogue:
        return CoreResources::text("Un autre ordinateur avait commencé un catalogue dans le dossier cloud au même moment : "
                                   "il rejoint le catalogue de cet ordinateur, et les deux sont réunis.");
    case Kind::recoveredFromSnapshot:
        return CoreResources::text("Des modifications d'un autre ordinateur étaient perdues ou abîmées dans le dossier cloud : "
                                   "elles ont été reprises de son dernier instantané.");
    case Kind::journalRewritten:
        return CoreResources::text("Des modifications de cet ordinateur étaient perdues ou abîmées dans le dossier cloud : "
                                   "elles ont été écrites de nouveau.");
    }
    // Reached only by a value outside the four kinds; gives a null string.
    return {};
}
