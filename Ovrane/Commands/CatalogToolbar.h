#pragma once

#include <QToolBar>

class CatalogCommandsSource;
class QToolButton;

// The catalogue window's toolbar: the "Ajouter" menu (imports, new library, library export
// and import) at the leading edge, the Filtrer, Trier and Affichage pickers in the centre and
// the inspector button. It acts through the window's command surface, the very commands of the
// menu bar, and follows it: the export entry, the pickers' checked rows and accessible values,
// the display button's symbol and the inspector button's help text change with the window.
class CatalogToolbar : public QToolBar {
    Q_OBJECT
public:
    // The accessible value of the pickers is also this dynamic property.
    static constexpr const char* accessibleValueProperty = "accessibleValue";
    // The symbol name a button shows ("list.bullet", "square.grid.2x2" for the display button).
    static constexpr const char* symbolProperty = "symbol";

    explicit CatalogToolbar(CatalogCommandsSource& source, QWidget* parent = nullptr);

    QToolButton* addButton() const { return m_add; }
    QToolButton* filterButton() const { return m_filter; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* displayButton() const { return m_display; }
    QToolButton* inspectorButton() const { return m_inspector; }

    // Puts the window's current state on the controls (done on every change of the source).
    void refresh();

private:
    void fillAddMenu();
    void fillFilterMenu();
    void fillSortMenu();
    void fillDisplayMenu();

    CatalogCommandsSource& m_source;
    QToolButton* m_add = nullptr;
    QToolButton* m_filter = nullptr;
    QToolButton* m_sort = nullptr;
    QToolButton* m_display = nullptr;
    QToolButton* m_inspector = nullptr;
};
