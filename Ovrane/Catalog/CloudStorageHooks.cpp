/*
 * Fills the catalogue's hooks with lambdas that forward to the cloud storage service and convert
 * its errors to OperationError. They hold the service through a QPointer, which turns null when
 * the service is destroyed, so each call tests it first.
 */
#include "Catalog/CloudStorageHooks.h"

#include "Catalog/CatalogWorkHooks.h"
#include "Cloud/CloudStorageService.h"

#include <QPointer>

void CloudStorageHooks::fill(CatalogWorkHooks& hooks, CloudStorageService& service)
{
    QPointer<CloudStorageService> cloud(&service);
    hooks.restoreToOriginalLocation = [cloud](Object3D& object, ModelContext& context) -> std::optional<OperationError> {
        if (!cloud)
            return std::nullopt;
        // An error is the only non-empty answer; a successful restore gives nullopt.
        if (auto restored = cloud->restoreToOriginalLocation(object, context); !restored)
            return OperationError(restored.error());
        return std::nullopt;
    };
    hooks.copyToCloudFolder = [cloud](Object3D& object, ModelContext& context,
                                      std::function<void(std::optional<OperationError>)> done) {
        if (!cloud)
            return;
        // The URL of the copy is dropped: done gets nullopt on success, or the converted error.
        cloud->copyToCloudFolder(object, std::nullopt, context, [done = std::move(done)](Result<QUrl, CloudStorageError> copied) {
            done(copied ? std::nullopt : std::optional<OperationError>(OperationError(copied.error())));
        });
    };
    hooks.takeDuplicateStorageNotice = [cloud] {
        // The mark is set before true is returned, so a later call finds it and answers false.
        if (!cloud || cloud->hasShownDuplicateStorageNotice())
            return false;
        cloud->markDuplicateStorageNoticeShown();
        return true;
    };
    hooks.relinkFromCloudFolder = [cloud](Object3D& object) { return cloud && cloud->relinkFromCloudFolder(object); };
}
