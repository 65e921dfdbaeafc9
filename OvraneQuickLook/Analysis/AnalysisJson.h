#pragma once

#include "Analysis/MeshAnalysis.h"

#include <QByteArray>

namespace OvraneQuickLook::AnalysisJson {

// The analysis as an indented JSON object, for scripts (`--analyze`).
QByteArray toJson(const MeshAnalysis& analysis);

} // namespace OvraneQuickLook::AnalysisJson
