#pragma once

#include "Store/Object3D.h"

#include <QPointer>
#include <QWidget>

class LibraryViewModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The last two sections of the inspector's file tab: "Identification IA (locale)" (the tags
// the local classifier proposed and the button that runs it) and "Description" (the generated
// sentence, editable, the on-device notice, why generation is unavailable, generate or
// regenerate, restore the previous one). The work runs in the window's catalogue state, asked
// for directly; these sections show its progress from the state's running sets, which survive a
// change of selection, and announce the outcome to assistive technologies.
class IdentificationSections : public QWidget {
    Q_OBJECT

public:
    explicit IdentificationSections(LibraryViewModel& viewModel, QWidget* parent = nullptr);

    void setObject(Object3D* object);

    QLabel* tagsLabel() const { return m_tags; }
    QPushButton* identifyButton() const { return m_identify; }
    QPlainTextEdit* descriptionEditor() const { return m_editor; }
    QLabel* onDeviceNotice() const { return m_notice; }
    QLabel* availabilityLabel() const { return m_availability; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* restoreButton() const { return m_restore; }

private:
    void refresh();
    bool isClassifying() const;
    bool isGenerating() const;

    LibraryViewModel& m_viewModel;
    QPointer<Object3D> m_object;
    bool m_wasClassifying = false;
    bool m_wasGenerating = false;
    QLabel* m_tags;
    QPushButton* m_identify;
    QPlainTextEdit* m_editor;
    QLabel* m_notice;
    QLabel* m_availability;
    QPushButton* m_generate;
    QPushButton* m_restore;
};
