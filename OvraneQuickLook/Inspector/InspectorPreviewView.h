#pragma once

#include "Analysis/MeshAnalysis.h"
#include "Scene/PreviewScene.h"

#include <QSplitter>

namespace OvraneQuickLook {

class ModelSceneView;
class InspectorSidebar;

// The preview: the 3D view beside the inspector column, with a draggable divider.
class InspectorPreviewView : public QSplitter {
    Q_OBJECT
public:
    InspectorPreviewView(const QString& filePath, PreviewScene scene, const MeshAnalysis& analysis,
                         QWidget* parent = nullptr);

    // Null when the display has no OpenGL (a text stands in its place).
    ModelSceneView* sceneView() const { return sceneView_; }
    InspectorSidebar* sidebar() const { return sidebar_; }

private:
    InspectorSidebar* sidebar_;
    ModelSceneView* sceneView_;
};

} // namespace OvraneQuickLook
