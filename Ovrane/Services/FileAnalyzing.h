#pragma once

#include "Formats/FormatDetails.h"
#include "Formats/ModelFileFormat.h"
#include "Formats/ThreeMFDetails.h"
#include "Geometry/MeshInspection.h"
#include "ModelFiles/STLFileReport.h"
#include "Cloud/FileLocationKind.h"

#include <QByteArray>
#include <QFuture>

#include <optional>

// Analyses of a model file reached through a bookmark. None of them fails: a bookmark that
// does not resolve, an unreadable file or a cancelled analysis answers none.
class FileAnalyzing {
public:
    virtual ~FileAnalyzing() = default;

    // The full mesh analysis, topology included.
    virtual QFuture<std::optional<MeshInspection>> meshInspection(const QByteArray& bookmarkData) = 0;
    virtual QFuture<std::optional<FileLocationKind>> fileLocation(const QByteArray& bookmarkData) = 0;
    virtual QFuture<std::optional<STLFileReport>> stlReport(const QByteArray& bookmarkData) = 0;
    // The details of a USDZ, OBJ, PLY, DAE, glTF or GLB file; none for any other format.
    virtual QFuture<std::optional<FormatDetails>> formatDetails(ModelFileFormat format, const QByteArray& bookmarkData) = 0;
    // What a 3MF package holds besides its geometry.
    virtual QFuture<std::optional<ThreeMFDetails>> threeMFDetails(const QByteArray& bookmarkData) = 0;
};
