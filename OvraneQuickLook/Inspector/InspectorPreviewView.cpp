#include "Inspector/InspectorPreviewView.h"

#include "Inspector/InspectorSidebar.h"
#include "Scene/ModelSceneView.h"

namespace OvraneQuickLook {

InspectorPreviewView::InspectorPreviewView(const QString& filePath, PreviewScene scene, const MeshAnalysis& analysis,
                                           QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , sceneView_(new ModelSceneView(std::move(scene), this))
    , sidebar_(new InspectorSidebar(filePath, analysis, this))
{
    setChildrenCollapsible(false);
    addWidget(sceneView_);
    addWidget(sidebar_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setSizes({700, 380});
}

} // namespace OvraneQuickLook
