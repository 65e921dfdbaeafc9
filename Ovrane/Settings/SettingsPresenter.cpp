#include "Settings/SettingsPresenter.h"

#include "Backup/BackupCoordinator.h"
#include "Desktop/FileManagerReveal.h"
#include "FileActions/FilePanels.h"
#include "FileActions/SlicerAppManager.h"
#include "Search/SearchIndexManager.h"
#include "Settings/AppAppearance.h"
#include "Settings/BackupsPane.h"
#include "Settings/DatabasePane.h"
#include "Settings/DatabaseSettingsState.h"
#include "Settings/GeneralPane.h"
#include "Settings/GeneralSettingsState.h"
#include "Settings/LibraryPane.h"
#include "Settings/LibrarySettingsState.h"
#include "Settings/PrintingPane.h"
#include "Settings/PrintingSettingsState.h"
#include "Settings/TagsPane.h"
#include "Settings/TagsSettingsState.h"
#include "Shared/NotificationHub.h"
#include "Widgets/AccessibilityAnnouncer.h"

#include <QFormLayout>
#include <QTimer>
#include <QVBoxLayout>

SettingsPresenter::SettingsPresenter(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

QWidget* SettingsPresenter::makeContent(QWidget* window)
{
    auto* content = new SettingsWindow(*m_environment.defaults,
                                       [this](SettingsPane pane, QWidget* parent) { return makePane(pane, parent); }, window);
    m_content = content;
    // The catalogue changed under the pane on screen (an edit in a window, an import, the
    // cloud's changes, a restore): it loads again, once for a burst of changes.
    auto* reload = new QTimer(content);
    reload->setSingleShot(true);
    reload->setInterval(200);
    connect(reload, &QTimer::timeout, content, &SettingsWindow::reloadShownPane);
    NotificationHub& hub = NotificationHub::shared();
    const auto later = [reload] { reload->start(); };
    for (auto signal : {&NotificationHub::catalogDidChange, &NotificationHub::didImport, &NotificationHub::backupDidRestore})
        connect(&hub, signal, reload, later);
    connect(&hub, &NotificationHub::cloudDidImport, reload, later);
    return content;
}

void SettingsPresenter::showSettings(SettingsPane pane)
{
    SettingsPanes::store(*m_environment.defaults, pane);
    emit windowRequested();
    if (m_content)
        m_content->showPane(pane);
}

SettingsWindow::Pane SettingsPresenter::makePane(SettingsPane pane, QWidget* parent)
{
    const Environment& e = m_environment;
    CatalogueEditing editing{e.context, ProtectiveCopier::of(e.backups),
                             [] { NotificationHub::shared().postCatalogDidChange(); },
                             [](Object3D& object) { SearchIndexManager::indexObject(object); }};
    switch (pane) {
    case SettingsPane::general: {
        auto* state = new GeneralSettingsState({editing, e.defaults, e.deviceFiles, e.examplesFolder});
        const auto chooseSlicer = [defaults = e.defaults, files = e.deviceFiles](std::function<void()> done) {
            SlicerAppManager::chooseSlicerApp({*defaults, *files, FileDialogPanels::shared()},
                                              [done = std::move(done)](bool) { done(); });
        };
        auto* view = new GeneralPane(*state, {chooseSlicer, [this] { emit livretRequested(); }}, parent);
        state->setParent(view);
        connect(&NotificationHub::shared(), &NotificationHub::catalogDidChange, state, &GeneralSettingsState::refreshExamplesCount);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::appearance: {
        auto* view = new SettingsForm(parent);
        const SettingsForm::Section section = view->addSection(QString());
        section.rows->addRow(new AppearancePicker(*e.defaults, section.box));
        return {view, {}};
    }
    case SettingsPane::database: {
        DatabaseSettingsState::Inputs inputs;
        inputs.context = e.context;
        inputs.defaults = e.defaults;
        inputs.store = e.store;
        inputs.relaunch = [this] { emit relaunchRequested(); };
        auto* state = new DatabaseSettingsState(std::move(inputs));
        auto* view = new DatabasePane(*state, parent);
        state->setParent(view);
        emit databasePaneMade(view);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::library: {
        auto* state = new LibrarySettingsState(editing);
        auto* view = new LibraryPane(*state, parent);
        state->setParent(view);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::tags: {
        auto* state = new TagsSettingsState(editing);
        auto* view = new TagsPane(*state, parent);
        state->setParent(view);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::printing: {
        auto* state = new PrintingSettingsState(*e.context);
        auto* view = new PrintingPane(*state, parent);
        state->setParent(view);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::backups: {
        auto* view = new BackupsPane(e.backups, [](const QString& text) { AccessibilityAnnouncer::announce(text); },
                                     [](const QString& path) { FileManagerReveal::reveal(path); }, parent);
        return {view, [view] { view->paneShown(); }};
    }
    }
    return {};
}
