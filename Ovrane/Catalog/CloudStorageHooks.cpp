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
        if (auto restored = cloud->restoreToOriginalLocation(object, context); !restored)
            return OperationError(restored.error());
        return std::nullopt;
    };
    hooks.relinkFromCloudFolder = [cloud](Object3D& object) { return cloud && cloud->relinkFromCloudFolder(object); };
}
