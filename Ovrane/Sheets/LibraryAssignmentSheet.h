#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class LibraryOperations;
class LibraryViewModel;
class NewLibraryForm;
class Object3D;
class QStackedWidget;
class QVBoxLayout;

// Offered after a folder import that brought objects: put them all into an existing library
// (a row), into a new one ("Nouvelle bibliothèque…", whose form replaces the choice inside the
// sheet), or into none ("Ne pas assigner", Escape). The list follows the state's libraries
// while the sheet is open. Every way out but the form's cancel calls `onDismiss` and closes.
class LibraryAssignmentSheet : public QDialog {
    Q_OBJECT
public:
    LibraryAssignmentSheet(LibraryViewModel& viewModel, LibraryOperations& operations, QList<Object3D*> objects,
                           std::function<void()> onDismiss, QWidget* parent = nullptr);

    bool isCreatingNewLibrary() const;
    NewLibraryForm* form() const { return m_form; }

    void reject() override;

private:
    void rebuildLibraries();
    void dismiss();

    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    QList<Object3D*> m_objects;
    std::function<void()> m_onDismiss;
    QStackedWidget* m_pages;
    QVBoxLayout* m_rows;
    NewLibraryForm* m_form = nullptr;
    bool m_dismissed = false;
};
