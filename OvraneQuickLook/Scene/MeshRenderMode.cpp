/*
 * Converts a render mode to its text form and back, and to its translated label and symbol name,
 * by stateless lookups.
 */
#include "Scene/MeshRenderMode.h"

#include <QCoreApplication>

namespace OvraneQuickLook::MeshRenderModes {

QString rawValue(MeshRenderMode mode)
{
    return mode == MeshRenderMode::surface ? QStringLiteral("surface") : QStringLiteral("wireframe");
}

std::optional<MeshRenderMode> fromRawValue(const QString& raw)
{
    // Both spellings must match those in rawValue, or its output would not read back.
    if (raw == QLatin1String("surface"))
        return MeshRenderMode::surface;
    if (raw == QLatin1String("wireframe"))
        return MeshRenderMode::wireframe;
    return std::nullopt;
}

QString label(MeshRenderMode mode)
{
    // Translated at each call, so a label already fetched keeps its old language.
    return mode == MeshRenderMode::surface ? QCoreApplication::translate("OvraneQuickLook", "Surface")
                                           : QCoreApplication::translate("OvraneQuickLook", "Filaire");
}

QString symbol(MeshRenderMode mode)
{
    return mode == MeshRenderMode::surface ? QStringLiteral("cube.fill") : QStringLiteral("triangle");
}

} // namespace OvraneQuickLook::MeshRenderModes
