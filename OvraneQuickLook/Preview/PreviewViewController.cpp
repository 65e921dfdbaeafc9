#include "Preview/PreviewViewController.h"

#include "Import/ModelImportError.h"
#include "Inspector/InspectorPreviewView.h"
#include "Preview/ModelImporter.h"
#include "Scene/ModelSceneView.h"
#include "Scene/SceneFactory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace OvraneQuickLook {

PreviewViewController::PreviewViewController(QWidget* parent)
    : QWidget(parent), cancellation_(std::make_shared<std::atomic<bool>>(false))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PreviewViewController::~PreviewViewController()
{
    cancel();
}

void PreviewViewController::cancel()
{
    cancellation_->store(true);
}

void PreviewViewController::preparePreviewOfFile(const QString& path, Completion completion)
{
    QPointer<PreviewViewController> self(this);
    const CancellationFlag cancellation = cancellation_;
    QThreadPool::globalInstance()->start([self, path, completion, cancellation] {
        auto result = std::make_shared<std::optional<ImportedModel>>();
        QString error;
        try {
            *result = ModelImporter::importModel(path, cancellation);
        } catch (const ModelImportError& failure) {
            error = failure.errorDescription();
        } catch (const std::bad_alloc&) {
            error = ModelImportError::tooLarge().errorDescription();
        }
        if (isCancelled(cancellation))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, completion, result, error] {
                if (!self) // the window went while the file was read
                    return;
                if (!*result) {
                    completion(error);
                    return;
                }
                ImportedModel& model = **result;
                PreviewScene scene = SceneFactory::makeScene(std::move(model.geometry), model.usesEmbeddedMaterials);
                auto* view = new InspectorPreviewView(path, std::move(scene), model.analysis, self);
                if (self->hostingView_)
                    delete self->hostingView_.data();
                self->hostingView_ = view;
                self->layout()->addWidget(view);
                completion(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    // Finding out whether the display offers OpenGL loads the whole driver and makes the
    // context the view will draw with, which takes long: it is done beside the window's set-up
    // and the read, not after them. It starts after the read: loading a library holds a lock
    // that starting a thread waits for.
    static std::once_flag probe;
    std::call_once(probe, [] { QThreadPool::globalInstance()->start([] { ModelSceneView::isSupported(); }); });
}

} // namespace OvraneQuickLook
