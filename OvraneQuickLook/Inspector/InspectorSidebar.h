#pragma once

#include "Analysis/MeshAnalysis.h"

#include <QScrollArea>

namespace OvraneQuickLook {

// The inspector column: header, geometry, masses, then the description and the metadata
// when the file has them, in a scroll area on the control background.
class InspectorSidebar : public QScrollArea {
    Q_OBJECT
public:
    InspectorSidebar(const QString& filePath, const MeshAnalysis& analysis, QWidget* parent = nullptr);
};

} // namespace OvraneQuickLook
