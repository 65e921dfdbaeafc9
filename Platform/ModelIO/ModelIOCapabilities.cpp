/*
 * Answers every format question from two fixed lists, so the yes/no checks and the returned lists
 * cannot disagree.
 */
#include "ModelIO/ModelIOCapabilities.h"

namespace {

const QStringList& importable()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QStringList list{QStringLiteral("dae"), QStringLiteral("obj"), QStringLiteral("ply"), QStringLiteral("stl"),
                                  QStringLiteral("off"), QStringLiteral("3ds"), QStringLiteral("usdz"), QStringLiteral("usda"),
                                  QStringLiteral("usd")};
    return list;
}

const QStringList& exportable()
{
    static const QStringList list{QStringLiteral("stl"), QStringLiteral("obj"), QStringLiteral("ply")};
    return list;
}

} // namespace

bool ModelIOCapabilities::canImportFileExtension(const QString& extension)
{
    // A whole entry must match: "OBJ" is accepted, ".obj" is not.
    return importable().contains(extension, Qt::CaseInsensitive);
}

bool ModelIOCapabilities::canExportFileExtension(const QString& extension)
{
    return exportable().contains(extension, Qt::CaseInsensitive);
}

QStringList ModelIOCapabilities::importableExtensions() { return importable(); }
QStringList ModelIOCapabilities::exportableExtensions() { return exportable(); }
