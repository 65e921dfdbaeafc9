/*
 * Lays out two large choices, each with an explanatory line under it, and hands the answer to the
 * destination store. The folder choice goes through the importer, which shows the dialog and
 * stores the result; the other choice calls the store directly. Neither click closes the sheet, so
 * its owner has to react to the stored choice and take it down.
 */
#include "Views/BackupDestinationSheet.h"

#include "Backup/BackupDestinationStore.h"
#include "Resources/CoreResources.h"
#include "Views/BackupFolderImporter.h"
#include "Views/Symbols.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* footer(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

BackupDestinationSheet::BackupDestinationSheet(BackupDestinationStore& destination, QWidget* parent)
    : QDialog(parent), m_importer(new BackupFolderImporter(destination, this))
{
    setWindowTitle(CoreResources::text("Vos sauvegardes"));
    // Removing the hint only hides the button. Other ways of dismissing the dialog, such as
    // Escape, end in reject(), which the class overrides to do nothing; the two belong together.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Below the 500 by 440 of sizeHint(), so the sheet can be shrunk a little from its preferred
    // size.
    setMinimumSize(460, 380);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(CoreResources::text("Ovrane enregistre chaque jour une copie de votre catalogue : objets, notes, "
                                                 "bibliothèques, tags, historique d'impression et vignettes. Vos fichiers 3D n'y "
                                                 "sont pas copiés. Où souhaitez-vous ranger ces copies ?"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addSpacing(12);

    auto* folder = new QCommandLinkButton(CoreResources::text("Choisir un dossier…"),
                                          CoreResources::text("Le dossier cloud, un dossier de l'ordinateur, ou un disque externe."), this);
    folder->setObjectName(QStringLiteral("ovrane.backup.choose-folder"));
    folder->setIcon(Symbols::icon("folder"));
    layout->addWidget(folder);
    layout->addWidget(footer(CoreResources::text("Vos données restent alors récupérables même si cet ordinateur tombe en panne."), this));
    layout->addSpacing(12);

    auto* thisDevice = new QCommandLinkButton(
        CoreResources::text("Sur cet ordinateur"),
        CoreResources::text("Dans les données de l'app. Protège d'une fausse manœuvre, mais pas d'une panne de l'ordinateur, sauf si "
                            "une sauvegarde du système est active."),
        this);
    thisDevice->setObjectName(QStringLiteral("ovrane.backup.this-device"));
    thisDevice->setIcon(Symbols::icon("internaldrive"));
    layout->addWidget(thisDevice);
    layout->addWidget(footer(CoreResources::text("Ce choix se modifie à tout moment dans les réglages de Ovrane, rubrique Sauvegardes."), this));
    // Takes the spare height, so the choices stay together at the top when the sheet is enlarged.
    layout->addStretch(1);

    connect(folder, &QCommandLinkButton::clicked, m_importer, &BackupFolderImporter::present);
    // The lambda refers to the caller's store, which must therefore outlive the sheet. Naming the
    // sheet as context drops the connection when it is destroyed.
    connect(thisDevice, &QCommandLinkButton::clicked, this, [&destination] { destination.chooseThisComputer(); });
}
