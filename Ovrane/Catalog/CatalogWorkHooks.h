#pragma once

#include "Core/Result.h"
#include "Shared/OperationError.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Object3D;

// The assistants the catalogue state calls for some of its background work: the 3MF read-ahead,
// the classification and the description. Every window that shows objects, catalogue window or
// object viewer, gives all three once its state has started (App/ObjectPaneAssembly: its analysis
// service, the classifier and the description generator); tests give their own to hold or count
// the work, or none. An absent one makes its operation do nothing.
struct CatalogWorkHooks {
    // Reads the 3MF details of the objects, one after another; stops when cancelled.
    std::function<QFuture<void>(const QList<Object3D*>&)> prefetchThreeMFDetails;
    // The classification identifiers of the object's rendered image, best first; empty when
    // no image could be rendered.
    std::function<QFuture<QStringList>(Object3D&)> classifyObject;
    // A one-sentence description of the object, or why none could be made.
    std::function<QFuture<Result<QString, OperationError>>(Object3D&)> generateObjectDescription;
};
