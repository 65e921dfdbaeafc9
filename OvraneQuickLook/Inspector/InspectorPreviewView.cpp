#include "Inspector/InspectorPreviewView.h"

#include "Inspector/InspectorSidebar.h"
#include "Scene/ModelSceneView.h"

#include <QLabel>

namespace OvraneQuickLook {

InspectorPreviewView::InspectorPreviewView(const QString& filePath, PreviewScene scene, const MeshAnalysis& analysis,
                                           QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , sidebar_(new InspectorSidebar(filePath, analysis, this))
    // The inspector and the memory the first frame needs are made ready first: finding out
    // whether there is OpenGL may still be under way.
    , sceneView_((ModelSceneView::prepareToDraw(scene), ModelSceneView::isSupported())
                     ? new ModelSceneView(std::move(scene), this)
                     : nullptr)
{
    setChildrenCollapsible(false);
    if (sceneView_) {
        addWidget(sceneView_);
    } else {
        auto* message = new QLabel(tr("L’aperçu 3D demande OpenGL, qui n’est pas disponible sur cet écran."), this);
        message->setObjectName(QStringLiteral("noOpenGL"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setMinimumSize(380, 380);
        addWidget(message);
    }
    addWidget(sidebar_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setSizes({700, 380});
}

} // namespace OvraneQuickLook
