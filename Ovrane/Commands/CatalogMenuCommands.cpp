/*
 * Keeps one shared set of actions for the catalogue's menu items, puts them in each window's menu
 * bar and runs them against what the focused window publishes through the router. When a value is
 * published or withdrawn, follow() reconnects to the present targets and calls refresh(), which
 * computes a CatalogMenuState and copies it onto the actions. A chosen item arrives in
 * triggered(), which looks the targets up again, runs the matching command and schedules another
 * refresh. The sort, rating, format, library and conversion rows have handlers of their own and
 * bypass triggered().
 */
#include "Commands/CatalogMenuCommands.h"

#include "Catalog/CatalogSortOrder.h"
#include "Commands/CommandTargets.h"
#include "Commands/TextFieldForwarding.h"
#include "Preview/PreviewCameraCommands.h"
#include "Resources/AppResources.h"
#include "Shared/CommandRouter.h"
#include "Shared/PanelVisibility.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

using enum CatalogMenuItem;
using AppResources::text;

// make() turns this list into setCheckable(), and refresh() writes a checkmark only on checkable
// actions, so an item given a checked state in CatalogMenuStates::make() must be listed here too
// or its mark never shows. The sidebar and inspector toggles are left out because their title
// tells their state.
constexpr std::array checkableItems{showGrid,   showList,          wireframe,  boundingBox,
                                    neutralBackground, statistics, clipping, measuring, favorite};

// An empty list means no shortcut. Combinations must stay unique among the items: Qt triggers
// neither of two enabled actions that claim the same key in one window.
QList<QKeySequence> shortcutsOf(CatalogMenuItem item)
{
    const auto keys = [](QKeyCombination combination) { return QKeySequence(combination); };
    switch (item) {
    case removeFromCatalog: return {keys(Qt::CTRL | Qt::Key_Backspace)};
    case importFolder: return {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O)};
    case importFiles: return {keys(Qt::CTRL | Qt::Key_O)};
    case stopImport: return {keys(Qt::CTRL | Qt::Key_Period)};
    case newLibrary: return {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N)};
    case showGrid: return {keys(Qt::CTRL | Qt::Key_1)};
    case showList: return {keys(Qt::CTRL | Qt::Key_2)};
    case toggleSidebar: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_S)};
    case toggleInspector: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_I)};
    // On many keyboards "+" is Shift with "=", so Ctrl+= zooms in as well, without the Shift.
    case zoomIn: return {keys(Qt::CTRL | Qt::Key_Plus), keys(Qt::CTRL | Qt::Key_Equal)};
    case zoomOut: return {keys(Qt::CTRL | Qt::Key_Minus)};
    case resetCamera: return {keys(Qt::CTRL | Qt::Key_0)};
    // Many desktops take Ctrl+Alt+arrows for their workspaces: Ctrl+Shift+arrows work too.
    case rotateLeft: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_Left), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)};
    case rotateRight: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_Right), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)};
    case rotateUp: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_Up), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)};
    case rotateDown: return {keys(Qt::CTRL | Qt::ALT | Qt::Key_Down), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)};
    case openInWindow: return {keys(Qt::CTRL | Qt::Key_Down)};
    default: return {};
    }
}

// Tells make() which actions to leave unconnected: these items are shown as a QMenu made by
// submenu(), and their own action only holds the title and enabled state.
bool isSubmenu(CatalogMenuItem item)
{
    switch (item) {
    case sortBy:
    case filterByFormat:
    case rotate:
    case addToLibrary:
    case removeFromLibrary:
    case convertTo:
    case rating: return true;
    default: return false;
    }
}

// Matches on the displayed text, so the title passed in must be the very string the menu was
// created with; the first match wins. Null when the bar has no such menu, and contribute() then
// skips the items meant for it.
QMenu* findMenu(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

// The order matters: the actions and picker rows must exist before follow() runs at the end,
// because its refresh() writes to every one of them.
CatalogMenuCommands::CatalogMenuCommands(CommandRouter& router, QObject* parent)
    : QObject(parent), m_router(router)
{
    TextFieldForwarding::KeyGuard::installOnce();
    // The slot index is the enum value, which action() relies on for its lookup. This needs
    // CatalogMenuItem to count up from 0 without gaps and to end with addPrint, from which the
    // array size is derived.
    for (std::size_t i = 0; i < catalogMenuItemCount; ++i)
        m_actions[i] = make(CatalogMenuItem(i));

    // The group is exclusive by default, so at most one sort order appears checked after a click.
    m_sortGroup = new QActionGroup(this);
    for (CatalogSortOrder order : CatalogSortOrders::allCases) {
        // A QAction whose parent is a QActionGroup joins that group by itself, so no addAction()
        // call is needed.
        auto* row = new QAction(CatalogSortOrders::title(order), m_sortGroup);
        row->setCheckable(true);
        // The row is shared by all windows, so it captures only the order and asks for the focused
        // catalogue at the moment of the click. The local copy of the commands keeps the function
        // alive while it runs.
        connect(row, &QAction::triggered, this, [this, order] {
            if (auto* catalog = targets().catalog) {
                const CatalogWindowCommands commands = catalog->commands();
                if (commands.setSortOrder)
                    commands.setSortOrder(order);
            }
            // Qt has already checked the clicked row by now; the refresh puts the mark back on the
            // order the window reports, for instance when there was no catalogue to take the
            // click.
            scheduleRefresh();
        });
        // Appended in the order of allCases: refresh() pairs row i with allCases[i].
        m_sortRows.append(row);
    }
    m_ratingGroup = new QActionGroup(this);
    // refresh() takes a row's position as its number of stars, which holds as long as lowestRating
    // is 0.
    for (int stars = int(Object3D::lowestRating); stars <= int(Object3D::highestRating); ++stars) {
        auto* row = new QAction(stars == 0 ? text("Sans note") : CatalogMenuStates::ratingRowTitle(stars), m_ratingGroup);
        // A row of stars gets its value in words as a tooltip: the row "★★★" says "3 sur 5". The
        // row for 0 already reads as words.
        if (stars > 0)
            row->setToolTip(CatalogMenuStates::ratingRowAccessibleName(stars));
        row->setCheckable(true);
        connect(row, &QAction::triggered, this, [this, stars] {
            if (auto* catalog = targets().catalog) {
                const CatalogWindowCommands commands = catalog->commands();
                if (commands.setSelectionRating)
                    commands.setSelectionRating(stars);
            }
            scheduleRefresh();
        });
        m_ratingRows.append(row);
    }

    // Connected first, then followed once by hand to take in whatever was published before this
    // object existed.
    connect(&m_router, &CommandRouter::focusedValuesChanged, this, &CatalogMenuCommands::follow);
    follow();
}

CatalogMenuCommands::~CatalogMenuCommands() = default;

// The router is also the parent, so the set lives as long as the router, and the plain pointer
// captured by the contributor stays valid whenever a bar is being built.
CatalogMenuCommands* CatalogMenuCommands::install(CommandRouter& router)
{
    auto* commands = new CatalogMenuCommands(router, &router);
    router.addMenuContributor([commands](QMenuBar* bar, QMainWindow*, CommandRouter&) { commands->contribute(bar); });
    return commands;
}

// The action starts disabled and untitled; the first refresh() fills in both. It belongs to this
// object and not to a menu, so closing a window leaves it intact for the others.
QAction* CatalogMenuCommands::make(CatalogMenuItem item)
{
    auto* action = new QAction(this);
    action->setShortcuts(shortcutsOf(item));
    action->setCheckable(std::find(checkableItems.begin(), checkableItems.end(), item) != checkableItems.end());
    action->setEnabled(false);
    if (!isSubmenu(item))
        connect(action, &QAction::triggered, this, [this, item](bool checked) { triggered(item, checked); });
    return action;
}

// qobject_cast gives null for an absent value or one of another type, so each of the three may be
// null independently of the others and callers test them one by one.
CatalogMenuCommands::Targets CatalogMenuCommands::targets() const
{
    return {qobject_cast<CatalogCommandsSource*>(m_router.focusedValue(CommandRouter::catalogWindowCommandsKey)),
            qobject_cast<PreviewCameraCommands*>(m_router.focusedValue(CommandRouter::previewCameraCommandsKey)),
            qobject_cast<PanelVisibility*>(m_router.focusedValue(CommandRouter::inspectorVisibilityKey))};
}

void CatalogMenuCommands::follow()
{
    // The old connections go first; otherwise a source that stays focused through several router
    // changes would be connected once more each time.
    for (const QMetaObject::Connection& connection : m_followed)
        disconnect(connection);
    m_followed.clear();
    const Targets now = targets();
    // A catalogue change reaches the actions at once, while preview and inspector changes go
    // through scheduleRefresh() and are gathered.
    if (now.catalog)
        m_followed.append(connect(now.catalog, &CatalogCommandsSource::changed, this, &CatalogMenuCommands::refresh));
    if (now.preview)
        m_followed.append(connect(now.preview, &PreviewCameraCommands::changed, this, &CatalogMenuCommands::scheduleRefresh));
    if (now.inspector)
        m_followed.append(connect(now.inspector, &PanelVisibility::changed, this, &CatalogMenuCommands::scheduleRefresh));
    refresh();
}

// Gathers requests until the event loop comes round again: three calls from one event handler lead
// to a single refresh(). Passing this as the timer's context drops the call if the object is
// destroyed first.
void CatalogMenuCommands::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the refresh, so a request made during it starts a new timer instead of
        // being ignored.
        m_refreshPending = false;
        refresh();
    });
}

// Absent values are passed on as absent, not as defaults: a missing inspector disables its item,
// while a hidden one only changes its title. The pointer to the local commands is needed only
// during the call, since make() copies what it keeps.
CatalogMenuState CatalogMenuCommands::currentState() const
{
    const Targets now = targets();
    std::optional<CatalogWindowCommands> commands;
    if (now.catalog)
        commands = now.catalog->commands();
    std::optional<PreviewMenuValues> preview;
    if (now.preview)
        preview = PreviewMenuValues{now.preview->displayOptions(), now.preview->isClipping(), now.preview->isMeasuring()};
    std::optional<bool> inspector;
    if (now.inspector)
        inspector = now.inspector->isPresented();
    return CatalogMenuStates::make(commands ? &*commands : nullptr, preview, inspector);
}

// Safe to call at any time after construction, since the commands hang on QAction::triggered,
// which setChecked() does not emit: showing a state never runs a command.
void CatalogMenuCommands::refresh()
{
    const CatalogMenuState state = currentState();
    for (std::size_t i = 0; i < catalogMenuItemCount; ++i) {
        const auto item = CatalogMenuItem(i);
        const MenuItemState& itemState = state[item];
        QAction* action = m_actions[i];
        action->setText(itemState.title);
        bool enabled = itemState.enabled;
        // CatalogMenuStates::make() reports the rotations as enabled in every case. Without a
        // preview, rotateLeft arrives as true and rotate as false, so the action ends up disabled
        // and its shortcuts with it.
        if (item == rotateLeft || item == rotateRight || item == rotateUp || item == rotateDown)
            enabled = enabled && state[rotate].enabled; // the submenu disables its rows
        action->setEnabled(enabled);
        if (action->isCheckable())
            action->setChecked(itemState.checked);
    }
    for (qsizetype i = 0; i < m_sortRows.size(); ++i)
        m_sortRows[i]->setChecked(CatalogSortOrders::allCases[std::size_t(i)] == state.checkedSortOrder);
    // A checkedRating of 0 marks "Sans note", and 3 marks the fourth row.
    for (int stars = 0; stars < m_ratingRows.size(); ++stars)
        m_ratingRows[stars]->setChecked(stars == state.checkedRating);
    // A window's menus die with it and their QPointer turns null; such entries are dropped here.
    // erase() already returns the next entry, so only the other path advances the iterator.
    for (auto it = m_submenus.begin(); it != m_submenus.end();) {
        if (!it->second) {
            it = m_submenus.erase(it);
            continue;
        }
        // A submenu appears in its parent through its menuAction(), so the state goes there and
        // not on the item's entry in m_actions.
        it->second->menuAction()->setEnabled(state[it->first].enabled);
        it->second->menuAction()->setText(state[it->first].title);
        ++it;
    }
}

// The title comes from the shared action, which the constructor's refresh() has already named. The
// menu is registered before it is filled, so the refresh() inside fillSubmenu() sets its enabled
// state too.
QMenu* CatalogMenuCommands::submenu(QMenu* parent, CatalogMenuItem item)
{
    QMenu* menu = parent->addMenu(action(item)->text());
    m_submenus.emplace(item, menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, item] { fillSubmenu(menu, item); });
    // Filled once now too, so the rows (and their shortcuts) exist before the first opening.
    fillSubmenu(menu, item);
    return menu;
}

// Runs at creation and again at each opening. Sort, rating and rotation rows are shared actions,
// inserted once and kept up to date by refresh(); the other submenus are emptied and rebuilt from
// the focused window's commands.
void CatalogMenuCommands::fillSubmenu(QMenu* menu, CatalogMenuItem item)
{
    refresh();
    const Targets now = targets();
    // Without a catalogue a default-constructed value takes its place, so the code below needs no
    // null tests on it; "has" keeps the format rows unchecked in that case.
    const CatalogWindowCommands commands = now.catalog ? now.catalog->commands() : CatalogWindowCommands{};
    const bool has = now.catalog != nullptr;
    switch (item) {
    case sortBy:
        if (menu->isEmpty())
            menu->addActions(m_sortRows);
        return;
    case rating:
        if (menu->isEmpty())
            menu->addActions(m_ratingRows);
        return;
    case rotate:
        if (menu->isEmpty())
            for (CatalogMenuItem row : {rotateLeft, rotateRight, rotateUp, rotateDown})
                menu->addAction(action(row));
        return;
    default: break;
    }
    // Rows that depend on the window: made again at every opening, acting on the commands of
    // that moment.
    menu->clear();
    switch (item) {
    case filterByFormat: {
        auto* group = new QActionGroup(menu);
        // An empty format stands for no filter, so "Tous les formats" is checked when formatFilter
        // is empty. The handler copies the setter because "commands" is gone by the time the row
        // is clicked. refresh() does not touch these rows; their mark is set here, at each
        // opening.
        auto addRow = [&](const QString& title, std::optional<ModelFileFormat> format) {
            QAction* row = menu->addAction(title);
            row->setCheckable(true);
            row->setChecked(has && commands.formatFilter == format);
            group->addAction(row);
            connect(row, &QAction::triggered, this, [set = commands.setFormatFilter, format, this] {
                if (set)
                    set(format);
                scheduleRefresh();
            });
        };
        addRow(text("Tous les formats"), std::nullopt);
        for (ModelFileFormat format : commands.availableFormats)
            addRow(format.displayName(), format);
        break;
    }
    case addToLibrary:
        for (Library* library : commands.libraries)
            connect(menu->addAction(library->name()), &QAction::triggered, this,
                    [add = commands.addSelection, library] {
                        if (add)
                            add(library);
                    });
        // The line only separates the libraries from the row below, so it is left out when there
        // are none.
        if (!commands.libraries.isEmpty())
            menu->addSeparator();
        connect(menu->addAction(text("Nouvelle bibliothèque…")), &QAction::triggered, this,
                [begin = commands.addSelectionToNewLibrary] {
                    if (begin)
                        begin();
                });
        break;
    // Lists just the libraries the window reports for the selection; when there are none,
    // CatalogMenuStates::make() disables the whole submenu.
    case removeFromLibrary:
        for (Library* library : commands.librariesOfSelection)
            connect(menu->addAction(library->name()), &QAction::triggered, this,
                    [remove = commands.removeSelection, library] {
                        if (remove)
                            remove(library);
                    });
        break;
    // The submenu's enabled state depends on the list of formats alone, so each row checks that
    // there is a function to call.
    case convertTo:
        for (ModelFileFormat format : commands.convertibleFormats)
            connect(menu->addAction(format.displayName()), &QAction::triggered, this,
                    [convert = commands.convertSelection, format] {
                        if (convert)
                            convert(format);
                    });
        break;
    default: break;
    }
}

// "checked" is the value after Qt has toggled the action; only the preview toggles use it, and
// catalogue commands are called without it. Each item is handled by one of the two switches, so
// running both in turn never acts twice.
void CatalogMenuCommands::triggered(CatalogMenuItem item, bool checked)
{
    // Ctrl+Backspace and Ctrl+Down edit the focused text field instead.
    if (item == removeFromCatalog && TextFieldForwarding::forward(TextFieldForwarding::Edit::deleteToBeginningOfLine))
        return;
    // A true result ends the method here, so one key press never both moves the caret and opens a
    // window.
    if (item == openInWindow && TextFieldForwarding::forward(TextFieldForwarding::Edit::moveToEndOfDocument))
        return;

    const Targets now = targets();
    if (now.catalog) {
        const CatalogWindowCommands commands = now.catalog->commands();
        // Calling an empty std::function throws, so a command the window does not offer is
        // skipped.
        const auto call = [](const std::function<void()>& member) {
            if (member)
                member();
        };
        switch (item) {
        case removeFromCatalog: call(commands.requestRemoveSelection); break;
        case importFolder: call(commands.presentFolderImporter); break;
        case importFiles: call(commands.presentFileImporter); break;
        case stopImport: call(commands.cancelImport); break;
        case newLibrary: call(commands.requestNewLibrary); break;
        case exportLibraries: call(commands.requestExportLibraries); break;
        case importLibrary: call(commands.presentLibraryPackageImporter); break;
        case showGrid: call(commands.showGrid); break;
        case showList: call(commands.showList); break;
        case toggleSidebar: call(commands.toggleSidebar); break;
        case toggleInspector: call(commands.toggleInspector); break;
        case openInWindow: call(commands.openSelectionInWindow); break;
        case revealInFileManager: call(commands.revealSelectionInFileManager); break;
        case sendToSlicer: call(commands.sendSelectionToSlicer); break;
        case repair: call(commands.repairSelection); break;
        case relocateMissingFiles: call(commands.relocateMissingFiles); break;
        case favorite: call(commands.toggleSelectionFavorite); break;
        case addPrint: call(commands.addPrintToSelection); break;
        default: break;
        }
    } else if (item == toggleInspector && now.inspector) {
        // Reached only without a catalogue, in line with CatalogMenuStates::make(), which also
        // lets the catalogue's inspector come before an object viewer's.
        now.inspector->toggle();
    }

    if (now.preview) {
        const PreviewCameraCommands& preview = *now.preview;
        // setDisplayOptions() takes the whole set, so the change starts from the present values:
        // toggling the wireframe leaves the bounding box, background and statistics as they were.
        SceneDisplayOptions options = preview.displayOptions();
        switch (item) {
        case wireframe: options.showWireframe = checked; preview.setDisplayOptions(options); break;
        case boundingBox: options.showBoundingBox = checked; preview.setDisplayOptions(options); break;
        case neutralBackground: options.useNeutralBackground = checked; preview.setDisplayOptions(options); break;
        case statistics: options.showStatistics = checked; preview.setDisplayOptions(options); break;
        case clipping: preview.setClipping(checked); break;
        case measuring: preview.setMeasuring(checked); break;
        case zoomIn: preview.zoomIn(); break;
        case zoomOut: preview.zoomOut(); break;
        case resetCamera: preview.resetCamera(); break;
        case rotateLeft: preview.rotate(CameraOrbitDirection::left); break;
        case rotateRight: preview.rotate(CameraOrbitDirection::right); break;
        case rotateUp: preview.rotate(CameraOrbitDirection::up); break;
        case rotateDown: preview.rotate(CameraOrbitDirection::down); break;
        default: break;
        }
    }
    // A toggle that stands for a command keeps the checkmark its window gives it.
    scheduleRefresh();
}

// Runs for each window's bar. The menus and submenus are new each time, while the actions in them
// are the shared ones.
void CatalogMenuCommands::contribute(QMenuBar* bar)
{
    const auto add = [this](QMenu* menu, std::initializer_list<CatalogMenuItem> items) {
        for (CatalogMenuItem item : items)
            menu->addAction(action(item));
    };
    if (QMenu* file = findMenu(bar, text("Fichier"))) {
        // After the shell's "Nouvelle fenêtre".
        const QList<QAction*> existing = file->actions();
        // Inserting before the second entry puts the items right after the first: A, B becomes A,
        // the new items, B. With fewer than two entries this is null and insertActions() appends.
        QAction* before = existing.size() > 1 ? existing.at(1) : nullptr;
        QList<QAction*> items;
        // Each line needs an action of its own, since a menu holds a given action only once.
        const auto separator = [this] {
            auto* line = new QAction(this);
            line->setSeparator(true);
            return line;
        };
        items << separator() << action(importFolder) << action(importFiles) << action(stopImport) << separator()
              << action(newLibrary) << separator() << action(exportLibraries) << action(importLibrary);
        file->insertActions(before, items);
    }
    if (QMenu* edit = findMenu(bar, text("Édition"))) {
        edit->addSeparator();
        edit->addAction(action(removeFromCatalog));
    }

    QMenu* view = bar->addMenu(text("Présentation"));
    add(view, {showGrid, showList});
    submenu(view, sortBy);
    submenu(view, filterByFormat);
    view->addSeparator();
    add(view, {toggleSidebar, toggleInspector});
    view->addSeparator();
    add(view, {wireframe, boundingBox, neutralBackground, statistics, clipping, measuring});
    view->addSeparator();
    add(view, {zoomIn, zoomOut, resetCamera});
    submenu(view, rotate);

    QMenu* object = bar->addMenu(text("Objet"));
    add(object, {openInWindow});
    object->addSeparator();
    submenu(object, addToLibrary);
    submenu(object, removeFromLibrary);
    object->addSeparator();
    add(object, {revealInFileManager, sendToSlicer});
    submenu(object, convertTo);
    add(object, {repair, relocateMissingFiles});
    object->addSeparator();
    add(object, {favorite});
    submenu(object, rating);
    add(object, {addPrint});

    // Brings both menus up to date just before they show, even when a scheduled refresh has not
    // run yet.
    for (QMenu* menu : {view, object})
        connect(menu, &QMenu::aboutToShow, this, &CatalogMenuCommands::refresh);
    refresh();
}
