#pragma once

#include <QString>

#include <array>
#include <optional>

namespace OvraneQuickLook {

// How the model's materials are drawn: filled, or as the lines of their triangles.
enum class MeshRenderMode { surface, wireframe };

namespace MeshRenderModes {

inline constexpr std::array<MeshRenderMode, 2> allCases{MeshRenderMode::surface, MeshRenderMode::wireframe};

QString rawValue(MeshRenderMode mode);
// Exactly "surface" or "wireframe" (case-sensitive); anything else gives nothing.
std::optional<MeshRenderMode> fromRawValue(const QString& raw);
QString label(MeshRenderMode mode);
// The name of the symbol drawn beside the label.
QString symbol(MeshRenderMode mode);

} // namespace MeshRenderModes

} // namespace OvraneQuickLook
