/*
 * Builds the open dialogs and returns them configured but not shown: the caller connects the
 * selection signal, then calls show(). Both kinds start from makePanel(), which sets what they
 * share, and then choose between a folder and existing files.
 */
#include "Intake/OpenPanels.h"

#include "Formats/ModelFileFormat.h"
#include "ImportExport/ImportManager.h"
#include "Resources/AppResources.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace {

QFileDialog* makePanel(QWidget* parent, const QString& prompt, const QString& title)
{
    auto* panel = new QFileDialog(parent, title);
    // The dialog deletes itself when closed, so callers must not keep a bare pointer to it beyond
    // that.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    // folder() relies on this too: a native dialog would have no grid to add the message to.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, prompt);
    return panel;
}

} // namespace

QFileDialog* OpenPanels::folder(QWidget* parent, const QString& prompt, const QString& title, const QString& message)
{
    auto* panel = makePanel(parent, prompt, title);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    if (!message.isEmpty()) {
        panel->setAccessibleDescription(message);
        // Qt's own dialog lays its fields out in a grid: the message takes a row of its own.
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
            auto* line = new QLabel(message, panel);
            line->setObjectName(QStringLiteral("openPanel.message"));
            line->setWordWrap(true);
            line->setForegroundRole(QPalette::PlaceholderText);
            // Rows count from 0, so rowCount() is the first free one: with rows 0 to 3 in use, the
            // message goes to row 4, across all columns.
            grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return panel;
}

QFileDialog* OpenPanels::files(QWidget* parent, const QString& prompt, const QSet<QString>& enabledExtensions)
{
    auto* panel = makePanel(parent, prompt, prompt);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilters(fileNameFilters(enabledExtensions));
    return panel;
}

QStringList OpenPanels::fileNameFilters(const QSet<QString>& enabledExtensions)
{
    QStringList patterns;
    for (const ModelFileFormat& format : ImportManager::importableFormats()) {
        const QString extension = format.rawValue();
        if (!enabledExtensions.contains(extension))
            continue;
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    // A translation must keep the parentheses: QFileDialog reads the space-separated patterns
    // inside them. With stl and obj enabled they hold "*.stl *.STL *.obj *.OBJ", in the order of
    // importableFormats().
    return {AppResources::text("Modèles 3D (%1)").arg(patterns.join(QLatin1Char(' ')))};
}
