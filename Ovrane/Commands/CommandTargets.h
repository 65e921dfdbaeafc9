#pragma once

#include "Commands/CatalogMenuState.h"
#include "Commands/CatalogWindowCommands.h"
#include "Preview/CameraOrbitDirection.h"
#include "Preview/SceneDisplayOptions.h"

#include <QObject>

#include <functional>

class LibraryViewModel;

// The objects a window publishes through the CommandRouter for the menus to act on. Each
// signals `changed` when what the menus show of it may have changed (at most once per turn of
// the event loop for the catalogue commands).

// Under CommandRouter::catalogWindowCommandsKey: a catalogue window's command surface, built
// afresh on every read.
class CatalogCommandsSource : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<CatalogWindowCommands()>;
    explicit CatalogCommandsSource(Factory factory, QObject* parent = nullptr);

    CatalogWindowCommands commands() const { return m_factory(); }
    // Follows the state's observed fields that the surface reads.
    void watch(LibraryViewModel& state);
    // Announces a change (coalesced into one `changed` per turn of the event loop).
    void notifyChanged();

signals:
    void changed();

private:
    Factory m_factory;
    bool m_pending = false;
};

// Under CommandRouter::previewCameraCommandsKey: the focused 3D preview's camera and display.
class PreviewMenuTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual PreviewMenuValues values() const = 0;
    virtual void setDisplayOptions(const SceneDisplayOptions& options) = 0;
    virtual void setClipping(bool on) = 0;
    virtual void setMeasuring(bool on) = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void resetCamera() = 0;
    virtual void rotate(CameraOrbitDirection direction) = 0;

signals:
    void changed();
};

// Under CommandRouter::inspectorVisibilityKey: an object viewer window's inspector.
class InspectorMenuTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isPresented() const = 0;
    virtual void toggle() = 0;

signals:
    void changed();
};
