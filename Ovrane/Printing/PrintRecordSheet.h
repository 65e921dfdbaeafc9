#pragma once

#include "Printing/PrintRecordForm.h"

#include <QDialog>
#include <QPointer>

class LibraryViewModel;
class Object3D;
class PrintRecord;
class PrintRecordFields;
class QPushButton;

// The sheet of a new print ("Annuler" / "Ajouter", the latter only once both names hold a
// visible character) or of a print being corrected ("Annuler" / "Enregistrer", always allowed).
// The form lives with the tab, so a cancelled sheet keeps what was typed.
class PrintRecordSheet : public QDialog {
    Q_OBJECT

public:
    // A new print of the object.
    PrintRecordSheet(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form, QWidget* parent = nullptr);
    // A correction of the record (the form already holds its values).
    PrintRecordSheet(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form, QWidget* parent = nullptr);

    PrintRecordFields* fields() const { return m_fields; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    PrintRecordSheet(LibraryViewModel& viewModel, PrintRecordForm& form, bool adding, QWidget* parent);

    LibraryViewModel& m_viewModel;
    PrintRecordForm& m_form;
    PrintRecordFields* m_fields;
    QPushButton* m_confirm;
};
