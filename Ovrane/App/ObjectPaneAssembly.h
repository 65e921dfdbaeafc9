#pragma once

#include "Catalog/CatalogNotificationBridge.h"
#include "ObjectPanel/ObjectPaneParts.h"
#include "Services/ObjectAnalysisService.h"

#include <QObject>
#include <QPointer>

class AppController;
struct AppServices;
class ObjectInsightsStore;
class SettingsPresenter;

// One window's preview, inspector and following of the catalogue, made the same way for every
// window that shows objects: a catalogue window's assembly holds one, the viewers' registration
// makes one per viewer. The preview and the inspector share one analysis service over the
// application's file analyses (made with the first of them, owned by the window's state); the
// inspector's requests are answered by App/MetadataPanelWiring. Once the state has started it
// gets the assistants of its background work, reads ahead its first 3MF packages and takes the
// application's notifications through a CatalogNotificationBridge of the window's kind (a
// catalogue window's also gives up the object an outside request left for it, and merges
// duplicates through the application's one merger). Owned by the window.
class ObjectPaneAssembly : public QObject, public ObjectPaneParts {
    Q_OBJECT
public:
    static constexpr int threeMFPrefetchLimit = 10;

    // `insights`, `services` and `settings` outlive every window.
    ObjectPaneAssembly(CatalogNotificationBridge::Window kind, QObject* window, AppController& controller,
                       ObjectInsightsStore& insights, AppServices& services, SettingsPresenter& settings);

    QWidget* makePreview(LibraryViewModel& viewModel, QWidget* parent) override;
    QWidget* makeInspector(LibraryViewModel& viewModel, QWidget* parent) override;
    void stateStarted(LibraryViewModel& viewModel) override;

    // The analysis service of the window's preview and inspector (null until either is made).
    ObjectAnalysisService* analysis() const { return m_analysis; }
    // The state's road for the application's notifications (null until it has started).
    CatalogNotificationBridge* bridge() const { return m_bridge; }

private:
    ObjectAnalysisService& analysisFor(LibraryViewModel& viewModel);

    CatalogNotificationBridge::Window m_kind;
    AppController& m_controller;
    ObjectInsightsStore& m_insights;
    AppServices& m_services;
    SettingsPresenter& m_settings;
    QPointer<ObjectAnalysisService> m_analysis; // owned by the window's state
    QPointer<CatalogNotificationBridge> m_bridge;
};
