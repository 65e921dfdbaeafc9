#pragma once

#include "Settings/SettingsForm.h"

#include <QHash>
#include <QLineEdit>
#include <QDialog>
#include <QPointer>

#include <functional>

class FilamentSpool;
class PrinterProfile;
class PrintingSettingsState;
class QLineEdit;
class QPushButton;

// The printing pane: the printers, then the spools, each a list of rows that open one at a
// time onto the record's form (numbers with their units and minimums, the default flag, the
// currency, the archived flag, the grams used and left), with "Ajouter …" under each list, a
// confirmation before a deletion and an alert when a save fails. A thin view over
// PrintingSettingsState.
class PrintingPane : public SettingsForm {
    Q_OBJECT
public:
    explicit PrintingPane(PrintingSettingsState& state, QWidget* parent = nullptr);

    void paneShown();

    QPushButton* addPrinterButton() const { return m_addPrinter; }
    QPushButton* addSpoolButton() const { return m_addSpool; }
    QDialog* openDialog() const { return m_dialog; }
    // The numeric field of the open form labelled so (tests type into it); null when none.
    QLineEdit* field(const QString& label) const;

    // A numeric row: the typed number is stored through `store` (the row's minimum applied),
    // text that is no number is not; the field then shows what is stored.
    static QWidget* measureField(const QString& unit, double minimum, std::function<double()> read,
                                 std::function<void(double)> store, QWidget* parent, QLineEdit** made = nullptr);
    // The grams as the rows show them ("850 g").
    static QString gramsText(double grams);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* profileRow(PrinterProfile* profile, bool expanded, QWidget* parent);
    QWidget* spoolRow(FilamentSpool* spool, bool expanded, QWidget* parent);
    QWidget* profileForm(PrinterProfile* profile, QWidget* parent);
    QWidget* spoolForm(FilamentSpool* spool, QWidget* parent);
    void showErrors();

    PrintingSettingsState& m_state;
    Section m_printers;
    Section m_spools;
    QPushButton* m_addPrinter = nullptr;
    QPushButton* m_addSpool = nullptr;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_openForm;
    QHash<QString, QPointer<QLineEdit>> m_fields;
};
