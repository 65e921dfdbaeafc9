#pragma once

#include "Geometry/MeshInspection.h"
#include "ModelFiles/STLFileReport.h"
#include "Services/FileLocationKind.h"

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
};
