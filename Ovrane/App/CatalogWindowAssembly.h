#pragma once

#include "CatalogWindow/CatalogWindowParts.h"

#include <QObject>

class AppController;
struct AppServices;
class CatalogWindowContent;
class CatalogWindowIntake;
class LibraryViewModel;
class ObjectInsightsStore;
class ObjectPaneAssembly;
class QMainWindow;
class SettingsPresenter;

// What one catalogue window is made of besides its content, and the road from each of the
// window's requests to what answers it. It holds the window's intake (panels, drops, sheets,
// import runs, the welcome) and its preview, inspector and following of the catalogue as every
// window that shows objects has them (App/ObjectPaneAssembly), and connects the content's,
// grid's and sidebar's signals to the viewer windows, the settings window, the intake and the
// file actions; once the state is built it attaches the window's commands. Owned by the window.
class CatalogWindowAssembly : public QObject, public CatalogWindowParts {
    Q_OBJECT
public:
    // `insights`, `services` and `settings` outlive every window.
    CatalogWindowAssembly(QMainWindow* window, AppController& controller, ObjectInsightsStore& insights,
                          AppServices& services, SettingsPresenter& settings);
    ~CatalogWindowAssembly() override;

    // Connects to the window's content, made with this assembly as its parts.
    void connectContent(CatalogWindowContent& content);
    // Shows a place of the window asked for from outside (AppController::placeRequested): the
    // search field, searching the words given in the whole catalogue; the folder import panel;
    // the missing files, with no search left to hide them. Once the catalogue is built when it
    // is not yet.
    void showPlace(CatalogWindowContent& content, const QString& place, const QString& searchText);

    CatalogWindowIntake& intake() const { return *m_intake; }

    QWidget* makePreview(LibraryViewModel& viewModel, QWidget* parent) override;
    QWidget* makeInspector(LibraryViewModel& viewModel, QWidget* parent) override;
    void stateStarted(LibraryViewModel& viewModel) override;
    QWidget* makeWelcome(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent) override;

private:
    // The intake gets the state and its operations (once; later calls do nothing).
    void attachState(LibraryViewModel& viewModel);
    void catalogueBuilt(CatalogWindowContent& content);

    AppController& m_controller;
    SettingsPresenter& m_settings;
    CatalogWindowIntake* m_intake;
    ObjectPaneAssembly* m_panes;
};
