/*
 * Maps check kinds to names and back through one table, and severities to a symbol and a status
 * role.
 */
#include "Printing/PrintCheck.h"

#include <array>

namespace {

// Indexed by the numeric value of Kind, so the order must match the enum exactly. A new kind needs
// its name at the same position and a larger array size, or kindName() would read past the end.
constexpr std::array<const char*, 9> kindNames = {
    "exceedsBed",         "unknownBed", "unknownTopology", "inconsistentOrientation", "unknownOrientation",
    "openMesh",           "nonManifold", "thinWalls",      "overhangs"};

} // namespace

QString PrintCheck::kindName(Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}

std::optional<PrintCheck::Kind> PrintCheck::kindNamed(const QString& name)
{
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (name == QLatin1String(kindNames[i]))
            return Kind(i);
    return std::nullopt;
}

QString PrintCheck::systemImage(Severity severity)
{
    return severity == Severity::blocking ? QStringLiteral("xmark.octagon.fill")
                                          : QStringLiteral("exclamationmark.triangle.fill");
}

StatusRole PrintCheck::statusRole(Severity severity)
{
    return severity == Severity::blocking ? StatusRole::error : StatusRole::warning;
}
