#pragma once

#include "Commands/CatalogMenuState.h"
#include "Commands/CatalogWindowCommands.h"

#include <QObject>

#include <functional>

class LibraryViewModel;

// Under CommandRouter::catalogWindowCommandsKey: a catalogue window's command surface, built
// afresh on every read, for the menus to act on (the preview publishes its
// PreviewCameraCommands, an object viewer its PanelVisibility).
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
