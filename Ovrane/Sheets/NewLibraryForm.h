#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The small form in which the user names a new library. It creates nothing: "Créer" (or Return
// in the field) hands the name, trimmed of white space and line breaks, to `created`, and only
// while that name is not blank; "Annuler" (or Escape) emits `cancelled`. Closing is the
// presenter's business. The field takes the focus when the form is shown.
class NewLibraryForm : public QWidget {
    Q_OBJECT
public:
    explicit NewLibraryForm(int objectCount, QWidget* parent = nullptr);

    // The general message for no object, else the one counting the objects to be added.
    static QString message(int objectCount);
    // The name as typed, trimmed; empty when blank.
    QString cleanedName() const;
    // The shared action of "Créer" and of Return in the field.
    void create();

    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void created(const QString& name);
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_name;
    QPushButton* m_cancel;
    QPushButton* m_create;
};

// The form as a window-modal sheet of `parent`, padded and framed like the other sheets: the
// presenter's `onCreate` gets the name once, then the sheet closes; cancelling closes it and
// creates nothing. The sheet deletes itself when closed.
namespace NewLibrarySheet {
QDialog* present(QWidget* parent, int objectCount, std::function<void(const QString& name)> onCreate);
}

// What every sheet of the catalogue window shares: window-modal, deleted when closed, 24
// points of margin, 420 to 560 points wide.
namespace SheetFrame {
void apply(QDialog* sheet);
}
