#pragma once

#include "Catalog/ProtectiveCopier.h"
#include <QObject>
#include <QPointer>

#include <functional>

class ModelContext;
class Object3D;

// What the panes that edit the catalogue share: the GUI thread's context, the way to a
// protective copy (empty without backup coordinator: no copy is taken), and the two things a
// saved edit announces: the catalogue changed (every open window reloads) and an object's tags
// changed (the search index takes it again). Empty functions do nothing.
struct CatalogueEditing {
    ModelContext* context = nullptr;
    ProtectiveCopier copier;
    std::function<void()> catalogDidChange;
    std::function<void(Object3D&)> indexObject;
};

// A callable that does nothing once its owner is gone: a protective copy can end after the
// pane that asked for it was closed.
template <class F>
auto whileAlive(QObject* owner, F f)
{
    return [guard = QPointer<QObject>(owner), f = std::move(f)](auto&&... arguments) {
        if (guard)
            f(std::forward<decltype(arguments)>(arguments)...);
    };
}
