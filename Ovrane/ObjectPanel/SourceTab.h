#pragma once

#include <QPointer>
#include <QWidget>

class LibraryViewModel;
class Object3D;
class QLabel;
class QLineEdit;

// The inspector's source tab: where the file came from ("Origine": source folder, the path on
// one line elided in the middle) and what the user records about it ("Provenance": source and
// licence, written into the object at each keystroke, saved later by the state's deferred save).
class SourceTab : public QWidget {
    Q_OBJECT
public:
    SourceTab(Object3D& object, LibraryViewModel& viewModel, QWidget* parent = nullptr);

    QLabel* pathLabel() const { return m_path; }
    QLineEdit* sourceField() const { return m_source; }
    QLineEdit* licenseField() const { return m_license; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elidePath();

    QPointer<Object3D> m_object;
    LibraryViewModel& m_viewModel;
    QString m_fullPath;
    QLabel* m_path = nullptr;
    QLineEdit* m_source;
    QLineEdit* m_license;
};
