/*
 * Builds the settings window's content and, on request, each of its panes, joining them to the
 * services held in the environment. Changes to the catalogue arrive from the notification hub and
 * from the context, and pass through one short timer before the shown pane reloads. Requests go
 * the other way as signals: opening the window, relaunching, showing the livret. Most panes come
 * with a state object, which is handed to the view so that both end together.
 */
#include "Settings/SettingsPresenter.h"

#include "Backup/BackupCoordinator.h"
#include "Desktop/FileManagerReveal.h"
#include "FileActions/FilePanels.h"
#include "FileActions/SlicerAppManager.h"
#include "Persistence/ContextChanges.h"
#include "Persistence/ModelContext.h"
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
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"
#include "Widgets/AccessibilityAnnouncer.h"

#include <QFormLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Whether a save or a merge changed what the panes list or count: tag or library records, the
// objects themselves (made or deleted), or an object's tags or libraries. A rating or a
// thumbnail saved leaves the panes alone.
bool changesWhatPanesShow(const ContextChanges& changes)
{
    const QLatin1String object(Object3D::entityName);
    const auto listed = [&](const PersistentIdentifier& identifier) {
        return identifier.entityName == object || identifier.entityName == QLatin1String(Tag::entityName)
            || identifier.entityName == QLatin1String(Library::entityName);
    };
    // Order matters for objects: making or deleting one changes the counts whatever its
    // properties, while an update has to be looked into below.
    if (std::any_of(changes.inserted.cbegin(), changes.inserted.cend(), listed)
        || std::any_of(changes.deleted.cbegin(), changes.deleted.cend(), listed))
        return true;
    // For an updated object the changed properties decide: one saved with "tags" among them
    // counts, one without "tags" or "libraries" does not. For a tag or a library, any changed
    // property counts.
    return std::any_of(changes.updated.cbegin(), changes.updated.cend(), [&](const ContextChanges::Update& update) {
        if (update.identifier.entityName != object)
            return listed(update.identifier);
        return update.properties.contains(QLatin1String("tags")) || update.properties.contains(QLatin1String("libraries"));
    });
}

} // namespace

SettingsPresenter::SettingsPresenter(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

QWidget* SettingsPresenter::makeContent(QWidget* window)
{
    // The window keeps no pane code of its own: it calls back into makePane. The function captures
    // this presenter, which must therefore be alive whenever a pane is made.
    auto* content = new SettingsWindow(*m_environment.defaults,
                                       [this](SettingsPane pane, QWidget* parent) { return makePane(pane, parent); }, window);
    m_content = content;
    // The catalogue changed under the pane on screen (an edit in a window, an import, the
    // cloud's changes, a restore): it loads again, once for a burst of changes. The windows'
    // own edits that announce nothing (a tag typed in the inspector) are heard from the
    // context they are saved in.
    auto* reload = new QTimer(content);
    // Each start() begins the 200 ms again, so the reload follows the last change of a burst:
    // changes at 0, 50 and 120 ms give one reload at about 320 ms.
    reload->setSingleShot(true);
    reload->setInterval(200);
    connect(reload, &QTimer::timeout, content, &SettingsWindow::reloadShownPane);
    NotificationHub& hub = NotificationHub::shared();
    const auto later = [reload] { reload->start(); };
    // The timer is also the receiver of these connections. It is a child of the content, so when
    // the content is deleted the connections to the shared hub end with it, and the captured
    // pointer is not used afterwards.
    for (auto signal : {&NotificationHub::catalogDidChange, &NotificationHub::didImport, &NotificationHub::backupDidRestore})
        connect(&hub, signal, reload, later);
    connect(&hub, &NotificationHub::cloudDidImport, reload, later);
    if (ModelContext* context = m_environment.context) {
        // Saves and merges are filtered before they start the timer, since the context reports
        // every kind of record; the hub's signals above start it unconditionally.
        const auto whenShown = [reload](const ContextChanges& changes) {
            if (changesWhatPanesShow(changes))
                reload->start();
        };
        connect(context, &ModelContext::didSave, reload, whenShown);
        connect(context, &ModelContext::didMerge, reload, whenShown);
    }
    return content;
}

void SettingsPresenter::showSettings(SettingsPane pane)
{
    // The choice is stored before the window is asked for, so content made in answer to the signal
    // finds it in the defaults. m_content is tested only after the signal, because a directly
    // connected handler may have called makeContent meanwhile; with no content, the stored choice
    // is all that remains.
    SettingsPanes::store(*m_environment.defaults, pane);
    emit windowRequested();
    if (m_content)
        m_content->showPane(pane);
}

SettingsWindow::Pane SettingsPresenter::makePane(SettingsPane pane, QWidget* parent)
{
    const Environment& e = m_environment;
    // What the general, library and tags states need to edit the catalogue: the context, the
    // copier taken from the backups, a way to announce a change and a way to index an object. The
    // callbacks keep those states from calling the hub and the search index directly.
    CatalogueEditing editing{e.context, ProtectiveCopier::of(e.backups),
                             [] { NotificationHub::shared().postCatalogDidChange(); },
                             [](Object3D& object) { SearchIndexManager::indexObject(object); }};
    switch (pane) {
    case SettingsPane::general: {
        auto* state = new GeneralSettingsState({editing, e.defaults, e.deviceFiles, e.examplesFolder});
        // Captures the two services and not the presenter. `done` runs whatever the boolean result
        // is, so the pane hears back in either case.
        const auto chooseSlicer = [defaults = e.defaults, files = e.deviceFiles](std::function<void()> done) {
            SlicerAppManager::chooseSlicerApp({*defaults, *files, FileDialogPanels::shared()},
                                              [done = std::move(done)](bool) { done(); });
        };
        auto* view = new GeneralPane(*state, {chooseSlicer, [this] { emit livretRequested(); }}, parent);
        // The view's constructor needs the state, so the state is made first, without a parent,
        // and given to the view afterwards. Qt deletes children after the view's own destructor
        // has run, so the view can still use its state there. The other panes with a state follow
        // the same order.
        state->setParent(view);
        // The state is the receiver, so this connection ends when the view deletes it.
        connect(&NotificationHub::shared(), &NotificationHub::catalogDidChange, state, &GeneralSettingsState::refreshExamplesCount);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::appearance: {
        auto* view = new SettingsForm(parent);
        const SettingsForm::Section section = view->addSection(QString());
        section.rows->addRow(new AppearancePicker(*e.defaults, section.box));
        // No function to run when shown: this pane has no state object, and its picker works
        // straight on the defaults.
        return {view, {}};
    }
    case SettingsPane::database: {
        DatabaseSettingsState::Inputs inputs;
        inputs.context = e.context;
        inputs.defaults = e.defaults;
        inputs.store = e.store;
        // The state only calls this function; the relaunch itself is left to whoever listens to
        // the signal.
        inputs.relaunch = [this] { emit relaunchRequested(); };
        auto* state = new DatabaseSettingsState(std::move(inputs));
        auto* view = new DatabasePane(*state, parent);
        state->setParent(view);
        // Sent once the view owns its state but before the window receives the pane, so a listener
        // can finish setting the view up.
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
        // Takes the context alone: printers and spools are edited without the copier, the
        // announcement or the indexing that `editing` carries.
        auto* state = new PrintingSettingsState(*e.context);
        auto* view = new PrintingPane(*state, parent);
        state->setParent(view);
        return {view, [view] { view->paneShown(); }};
    }
    case SettingsPane::backups: {
        // This pane works on the backup coordinator itself, with no state object between them.
        // Announcing a text and revealing a path are passed in as functions, so the pane depends
        // on neither service.
        auto* view = new BackupsPane(e.backups, [](const QString& text) { AccessibilityAnnouncer::announce(text); },
                                     [](const QString& path) { FileManagerReveal::reveal(path); }, parent);
        return {view, [view] { view->paneShown(); }};
    }
    }
    // Reached only by a value outside the enum, as each pane returns from its own case.
    return {};
}
