#pragma once

#include <QPointer>
#include <QWidget>

class LibraryViewModel;
class Object3D;
class QFontMetrics;
class QLabel;
class QLineEdit;

// The inspector's source tab: where the file came from ("Origine": source folder, the path on
// one line, folders left out in its middle) and what the user records about it ("Provenance": source and
// licence, written into the object at each keystroke, saved later by the state's deferred save).
class SourceTab : public QWidget {
    Q_OBJECT
public:
    SourceTab(Object3D& object, LibraryViewModel& viewModel, QWidget* parent = nullptr);

    QLabel* pathLabel() const { return m_path; }
    // A path that fits in `width`: whole folders give way in its middle ("/home/maker/…/
    // modeles/support.stl"), so no folder name is cut and its beginning and file name stay;
    // in a row too narrow for even "/…/support.stl", characters of its middle go.
    static QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);
    QLineEdit* sourceField() const { return m_source; }
    QLineEdit* licenseField() const { return m_license; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elidePath();

    QPointer<Object3D> m_object;
    LibraryViewModel& m_viewModel;
    QString m_fullPath;
    QLabel* m_path = nullptr;
    QLineEdit* m_source;
    QLineEdit* m_license;
};
