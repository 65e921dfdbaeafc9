/*
 * Builds a toolbar of five buttons and keeps it in step with a command source. Menu fills and the
 * inspector click ask the source for a fresh CatalogWindowCommands and use its callables, so no
 * catalogue state is kept here. Menus are filled just before they open; refresh() runs on each
 * changed signal and updates what shows without opening one. An accessibility factory turns the
 * pickers' value property into what a screen reader reads.
 */
#include "Commands/CatalogToolbar.h"

#include "Catalog/CatalogDisplayMode.h"
#include "Catalog/CatalogSortOrder.h"
#include "Views/Symbols.h"
#include "Commands/CommandTargets.h"
#include "Resources/AppResources.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

namespace {

using AppResources::text;

// Screen readers read a picker's current choice as its value.
class AccessibleValueButton : public QAccessibleWidget {
public:
    explicit AccessibleValueButton(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ButtonMenu) {}
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return widget()->property(CatalogToolbar::accessibleValueProperty).toString();
        // The name is the button's visible title, apart from the value above. The cast holds
        // because the factory below makes this interface for a QToolButton only.
        if (kind == QAccessible::Name)
            return static_cast<QToolButton*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks the installed factories until one returns an interface. A property set to an empty
// string is still valid while one never set is not, so buttons made without hasValue do not match
// and the null result leaves them to Qt.
QAccessibleInterface* accessibleValueFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QToolButton*>(object);
    if (button && button->property(CatalogToolbar::accessibleValueProperty).isValid())
        return new AccessibleValueButton(button);
    return nullptr;
}

QToolButton* makeButton(QToolBar* bar, const QString& title, const char* identifier, const char* symbol,
                        bool hasValue = false)
{
    auto* button = new QToolButton(bar);
    // Set before anything can ask for the button's accessible interface (it is made once).
    if (hasValue)
        button->setProperty(CatalogToolbar::accessibleValueProperty, QString());
    button->setText(title);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setProperty(CatalogToolbar::symbolProperty, QString::fromLatin1(symbol));
    button->setIcon(Symbols::icon(QString::fromLatin1(symbol)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}

// The button is given as parent because setMenu() does not take ownership. InstantPopup opens the
// menu on a press, with no action of the button itself.
QMenu* attachMenu(QToolButton* button)
{
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return menu;
}

// Two of these surround the pickers and share the spare width, which keeps the pickers between
// them.
void addSpacer(QToolBar* bar)
{
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
}

// Adds one row of an exclusive choice. setChecked() emits no triggered, so filling a menu does not
// run the setter. The setter and the value are copied into the connection, so the row outlives the
// caller's snapshot. With no filter set, current is nullopt and equals the value of the nullopt
// row, which starts checked.
template <class Value, class Set>
void addChoice(QMenu* menu, QActionGroup* group, const QString& title, const Value& value, const Value& current,
               const Set& set)
{
    QAction* row = menu->addAction(title);
    row->setCheckable(true);
    row->setChecked(value == current);
    group->addAction(row);
    QObject::connect(row, &QAction::triggered, menu, [set, value] {
        if (set)
            set(value);
    });
}

} // namespace

CatalogToolbar::CatalogToolbar(CatalogCommandsSource& source, QWidget* parent)
    : QToolBar(parent), m_source(source)
{
    // A static local runs its initialiser once for the process, however many toolbars are made. It
    // comes before the buttons so that their accessible interfaces can come from this factory.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleValueFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("toolbar"));
    setMovable(false);
    setFloatable(false);

    m_add = makeButton(this, text("Ajouter"), "toolbar.add", "plus");
    connect(attachMenu(m_add), &QMenu::aboutToShow, this, &CatalogToolbar::fillAddMenu);
    addSpacer(this);
    m_filter = makeButton(this, text("Filtrer"), "toolbar.filter", "line.3.horizontal.decrease", true);
    connect(attachMenu(m_filter), &QMenu::aboutToShow, this, &CatalogToolbar::fillFilterMenu);
    m_sort = makeButton(this, text("Trier"), "toolbar.sort", "arrow.up.arrow.down", true);
    connect(attachMenu(m_sort), &QMenu::aboutToShow, this, &CatalogToolbar::fillSortMenu);
    m_display = makeButton(this, text("Affichage"), "toolbar.display", "square.grid.2x2", true);
    connect(attachMenu(m_display), &QMenu::aboutToShow, this, &CatalogToolbar::fillDisplayMenu);
    addSpacer(this);
    m_inspector = makeButton(this, text("Inspecteur"), "toolbar.inspector", "sidebar.trailing");
    // The commands are read at click time; the callable is empty when the window does not offer
    // the inspector.
    connect(m_inspector, &QToolButton::clicked, this, [this] {
        const CatalogWindowCommands commands = m_source.commands();
        if (commands.toggleInspector)
            commands.toggleInspector();
    });

    connect(&m_source, &CatalogCommandsSource::changed, this, &CatalogToolbar::refresh);
    // The menus get rows now too, so that they are not empty before their first opening. refresh()
    // comes last because it uses the buttons and the add menu created above.
    fillAddMenu();
    fillFilterMenu();
    fillSortMenu();
    fillDisplayMenu();
    refresh();
}

void CatalogToolbar::refresh()
{
    const CatalogWindowCommands commands = m_source.commands();
    m_filter->setProperty(accessibleValueProperty,
                          commands.formatFilter ? commands.formatFilter->displayName() : text("Tous les formats"));
    m_sort->setProperty(accessibleValueProperty, CatalogSortOrders::title(commands.sortOrder));
    m_display->setProperty(accessibleValueProperty, CatalogDisplayModes::title(commands.displayMode));
    m_display->setProperty(symbolProperty, commands.displayMode == CatalogDisplayMode::list
                                               ? QStringLiteral("list.bullet")
                                               : QStringLiteral("square.grid.2x2"));
    m_display->setIcon(Symbols::icon(m_display->property(symbolProperty).toString()));
    m_inspector->setToolTip(commands.isInspectorPresented ? text("Masquer l'inspecteur") : text("Afficher l'inspecteur"));
    // The properties must be set before this loop, since the event carries the value read from
    // them.
    for (QToolButton* picker : {m_filter, m_sort, m_display}) {
        QAccessibleValueChangeEvent event(picker, picker->property(accessibleValueProperty));
        QAccessible::updateAccessibility(&event);
    }
    // aboutToShow fires only on opening, so an add menu already open is refilled here to follow a
    // change, for instance when the first library enables the export entry.
    if (m_add->menu()->isVisible())
        fillAddMenu();
}

void CatalogToolbar::fillAddMenu()
{
    const CatalogWindowCommands commands = m_source.commands();
    QMenu* menu = m_add->menu();
    menu->clear();
    const auto entry = [menu](const QString& title, const std::function<void()>& action) {
        QAction* item = menu->addAction(title);
        connect(item, &QAction::triggered, menu, [action] {
            if (action)
                action();
        });
        return item;
    };
    entry(text("Importer un dossier…"), commands.presentFolderImporter);
    entry(text("Importer des fichiers…"), commands.presentFileImporter);
    menu->addSeparator();
    entry(text("Nouvelle bibliothèque…"), commands.requestNewLibrary);
    menu->addSeparator();
    entry(text("Exporter des bibliothèques…"), commands.requestExportLibraries)->setEnabled(!commands.libraries.isEmpty());
    entry(text("Importer une bibliothèque…"), commands.presentLibraryPackageImporter);
}

void CatalogToolbar::fillFilterMenu()
{
    const CatalogWindowCommands commands = m_source.commands();
    QMenu* menu = m_filter->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    // Value is spelled out because nullopt and formatFilter have different types and would not
    // deduce to one.
    addChoice<std::optional<ModelFileFormat>>(menu, group, text("Tous les formats"), std::nullopt,
                                              commands.formatFilter, commands.setFormatFilter);
    if (!commands.availableFormats.isEmpty())
        menu->addSeparator();
    for (ModelFileFormat format : commands.availableFormats)
        addChoice<std::optional<ModelFileFormat>>(menu, group, format.displayName(), format, commands.formatFilter,
                                                  commands.setFormatFilter);
}

void CatalogToolbar::fillSortMenu()
{
    const CatalogWindowCommands commands = m_source.commands();
    QMenu* menu = m_sort->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    for (CatalogSortOrder order : CatalogSortOrders::allCases)
        addChoice(menu, group, CatalogSortOrders::title(order), order, commands.sortOrder, commands.setSortOrder);
}

void CatalogToolbar::fillDisplayMenu()
{
    const CatalogWindowCommands commands = m_source.commands();
    QMenu* menu = m_display->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    // Joins two commands without argument into the one setter addChoice() expects. This function
    // is never empty itself, so an empty command has to be tested for inside, once the mode has
    // chosen it.
    const std::function<void(CatalogDisplayMode)> set = [grid = commands.showGrid,
                                                         list = commands.showList](CatalogDisplayMode mode) {
        const auto& show = mode == CatalogDisplayMode::grid ? grid : list;
        if (show)
            show();
    };
    for (CatalogDisplayMode mode : CatalogDisplayModes::allCases)
        addChoice(menu, group, CatalogDisplayModes::title(mode), mode, commands.displayMode, set);
}
