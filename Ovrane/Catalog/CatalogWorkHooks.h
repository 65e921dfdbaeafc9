#pragma once

#include "Catalog/CatalogMergePlan.h"
#include "Core/Result.h"
#include "Shared/OperationError.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Library;
class ModelContext;
class Object3D;
class Tag;

// The services of other subsystems the catalogue state calls for its background work and
// some edits: cloud storage, analysis, classification, description generation and the
// deduplicator. Each is optional: an absent one makes its operation do nothing.
struct CatalogWorkHooks {
    // Points the object back at the place its file had before cloud storage; saves. An error
    // to show, or none.
    std::function<std::optional<OperationError>(Object3D&, ModelContext&)> restoreToOriginalLocation;
    // Copies the object's file into the cloud storage folder (off the main thread), points the
    // object at the copy and saves; then calls `done` on the main thread with an error to show,
    // or none.
    std::function<void(Object3D&, ModelContext&, std::function<void(std::optional<OperationError>)> done)>
        copyToCloudFolder;
    // Whether the notice about a file kept twice (the original and its copy in the cloud
    // folder) is still to be shown; asking marks it as shown.
    std::function<bool()> takeDuplicateStorageNotice;
    // Whether the object's file was found again in the cloud storage folder and relinked.
    std::function<bool(Object3D&)> relinkFromCloudFolder;
    // Reads the 3MF details of the objects, one after another; stops when cancelled.
    std::function<QFuture<void>(const QList<Object3D*>&)> prefetchThreeMFDetails;
    // The classification identifiers of the object's rendered image, best first; empty when
    // no image could be rendered.
    std::function<QFuture<QStringList>(Object3D&)> classifyObject;
    // A one-sentence description of the object, or why none could be made.
    std::function<QFuture<Result<QString, OperationError>>(Object3D&)> generateObjectDescription;
    // The duplicate records of the catalogue and how to merge them.
    std::function<std::shared_ptr<CatalogMergePlan>(const QList<Object3D*>&, const QList<Library*>&,
                                                    const QList<Tag*>&, ModelContext&)>
        planDuplicates;
};
