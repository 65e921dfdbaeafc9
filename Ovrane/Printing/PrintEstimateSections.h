#pragma once

#include "Printing/PrintEstimateContent.h"

#include <QWidget>

#include <functional>

class PrintSetup;
class QVBoxLayout;

// The print block of the inspector's print tab: "Estimation" (printer and spool pickers, the
// estimate rows or why there are none) and "Avant d'imprimer" (the verdict against the default
// printer and its checks). Profiles and spools are read from the print setup in name order
// and read again after every save or merge; the two selections live only as long as the block.
class PrintEstimateSections : public QWidget {
    Q_OBJECT

public:
    PrintEstimateSections(PrintSetup& printSetup, PrintEstimateContent::Inputs inputs,
                          std::function<void()> openSettings, QWidget* parent = nullptr);

    // A new analysis, new flags or a new format: the block is computed again.
    void setInputs(PrintEstimateContent::Inputs inputs);
    // What is shown now.
    const PrintEstimateContent& content() const { return m_content; }
    const PrintEstimateContent::Catalogue& catalogue() const { return m_catalogue; }
    // The pickers' choices (as the user makes them).
    void selectPrinter(int index);
    void selectSpool(int index);

private:
    void refetch();
    void rebuild();

    PrintSetup& m_printSetup;
    PrintEstimateContent::Inputs m_inputs;
    std::function<void()> m_openSettings;
    PrintEstimateContent::Catalogue m_catalogue;
    PrintEstimateContent m_content;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
};
