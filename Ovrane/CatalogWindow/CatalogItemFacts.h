#pragma once

#include "Printing/PrintReadiness.h"
#include "Printing/PrintSettings.h"
#include "Cloud/FileLocationKind.h"

#include <QString>

#include <optional>

class Object3D;
class ObjectInsight;
class ObjectInsightsStore;

// What a cell or a row shows of an object besides its picture: whether its file is missing,
// where it lies, and whether it is ready to print with the default printer's settings.
struct CatalogItemFacts {
    bool isMissing = false;
    std::optional<FileLocationKind> location;
    std::optional<PrintReadiness> readiness;

    static CatalogItemFacts of(const Object3D& object, ObjectInsightsStore& insights,
                               const std::optional<PrintSettings>& settings);
    // None without settings; the record's stored measures win over the insight's analysis, so
    // a measured record needs no mesh; none when neither exists.
    static std::optional<PrintReadiness> printReadiness(const Object3D& object, const ObjectInsight* insight,
                                                        const std::optional<PrintSettings>& settings);
    // "name, format[, location][, fichier introuvable][, readiness]".
    static QString accessibilityLabel(const Object3D& object, const CatalogItemFacts& facts);
    // The help text of the missing badge.
    static QString missingHelp();
};
