#pragma once

#include "Catalog/ProtectiveCopier.h"
#include "Concurrency/WorkPools.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>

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

// Runs `work` in the home of short work (WorkPools::general) and hands its value to `done` on
// the receiver's thread; nothing is handed over once the receiver is gone. (The panes' loads:
// they read the store in a context of their own, never on the GUI thread.)
template <class Work, class Done>
void runForReceiver(QObject* receiver, Work work, Done done)
{
    WorkPools::general().start([guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)]() mutable {
        auto value = std::make_shared<decltype(work())>(work());
        if (QObject* alive = guard.data())
            QMetaObject::invokeMethod(alive, [value, done = std::move(done)]() mutable { done(std::move(*value)); },
                                      Qt::QueuedConnection);
    });
}
