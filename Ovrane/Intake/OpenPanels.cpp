#include "Intake/OpenPanels.h"

#include "Formats/ModelFileFormat.h"
#include "ImportExport/ImportManager.h"
#include "Resources/AppResources.h"

#include <QFileDialog>

namespace {

QFileDialog* makePanel(QWidget* parent, const QString& prompt, const QString& title)
{
    auto* panel = new QFileDialog(parent, title);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, prompt);
    return panel;
}

} // namespace

QFileDialog* OpenPanels::folder(QWidget* parent, const QString& prompt, const QString& message)
{
    auto* panel = makePanel(parent, prompt, message);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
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
    return {AppResources::text("Modèles 3D (%1)").arg(patterns.join(QLatin1Char(' ')))};
}
