/*
 * Builds a settings form in three sections (location, state, copies) and keeps it in step with a
 * backup coordinator that does the actual work. Clicks call the coordinator or its destination
 * store; their change signals come back to showLocation, showState and showCopies, which re-read
 * the current values rather than take them from the signal. The end of a job is found by comparing
 * the working flag with the one remembered from the previous signal. Callbacks that may arrive
 * late hold a guarded pointer to the pane. Without a coordinator the form is a single placeholder
 * and none of the rest is built.
 */
#include "Settings/BackupsPane.h"

#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Backup/BackupFile.h"
#include "Resources/AppResources.h"
#include "Settings/SettingsDialogs.h"
#include "Views/BackupFolderImporter.h"
#include "Views/DetailsText.h"
#include "Views/Symbols.h"

#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A size as files' sizes read everywhere (decimal units), zero spelled out.
QString bytesText(qint64 bytes)
{
    // Zero takes a text of its own; any other value, such as 1, goes to the shared formatter.
    return bytes == 0 ? AppResources::text("Zéro octet") : DetailsText::byteCount(bytes);
}

// Placeholder for a pane without a coordinator. The stretches of 1 above and 2 below share the
// spare height, so with 300 pixels to spare the block starts 100 pixels from the top.
QWidget* unavailable(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    // Drawn at the widget's pixel ratio so that it stays sharp on a dense screen. It is a fixed
    // image in the palette colour of this moment.
    icon->setPixmap(Symbols::pixmap(QStringLiteral("clock.arrow.circlepath"), 40, box->palette().color(QPalette::PlaceholderText),
                                    box->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(AppResources::text("Sauvegardes indisponibles"), box);
    QFont bold = title->font();
    bold.setBold(true);
    // Relative to the default font, so the title follows the user's text size: 10 points become
    // 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    auto* text = SettingsForm::secondaryLabel(
        AppResources::text("Ovrane n'a pas de base enregistrée sur cet appareil pour le moment : il n'y a rien à sauvegarder."), false, box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch(2);
    return box;
}

} // namespace

QString BackupsPane::reasonLabel(BackupReason reason)
{
    // There is no default case, so a compiler that checks enum switches can point out a reason
    // added later without a label. A value outside the enum falls through to an empty string.
    switch (reason) {
    case BackupReason::scheduled: return AppResources::text("Quotidienne");
    case BackupReason::manual: return AppResources::text("Manuelle");
    case BackupReason::beforeRestore: return AppResources::text("Avant une restauration");
    case BackupReason::beforeErase: return AppResources::text("Avant un effacement");
    case BackupReason::beforeMerge: return AppResources::text("Avant une fusion de doublons");
    case BackupReason::beforeImport: return AppResources::text("Avant un import");
    }
    return {};
}

QString BackupsPane::reasonSymbol(BackupReason reason)
{
    // Kept in parallel with reasonLabel: a new reason needs a case in both, since showCopies puts
    // the symbol and the label on the same row.
    switch (reason) {
    case BackupReason::scheduled: return QStringLiteral("clock");
    case BackupReason::manual: return QStringLiteral("hand.tap");
    case BackupReason::beforeRestore: return QStringLiteral("clock.arrow.circlepath");
    case BackupReason::beforeErase: return QStringLiteral("exclamationmark.triangle");
    case BackupReason::beforeMerge: return QStringLiteral("arrow.triangle.merge");
    case BackupReason::beforeImport: return QStringLiteral("square.and.arrow.down");
    }
    return {};
}

BackupsPane::BackupsPane(BackupCoordinator* backups, Announce announce, Reveal reveal, QWidget* parent)
    : SettingsForm(parent), m_backups(backups), m_announce(std::move(announce)), m_reveal(std::move(reveal))
{
    // Returning here leaves the button and label pointers null and connects nothing. The show
    // methods and the handlers below use m_backups unchecked and rely on never being reached in
    // that state; paneShown, which is called from outside, has its own check.
    if (!m_backups) {
        column()->insertWidget(0, unavailable(this), 1);
        return;
    }
    BackupDestinationStore& destination = m_backups->destination();
    m_location = addSection(AppResources::text("Emplacement"));
    m_destination = new QLabel(m_location.box);
    m_location.rows->addRow(AppResources::text("Emplacement"), m_destination);
    m_change = new QPushButton(Symbols::icon("folder"), AppResources::text("Changer d'emplacement…"), m_location.box);
    m_change->setObjectName(QStringLiteral("ovrane.backup.change-folder"));
    m_revealButton = new QPushButton(Symbols::icon("magnifyingglass"), AppResources::text("Afficher dans le gestionnaire de fichiers"), m_location.box);
    m_thisComputer = new QPushButton(Symbols::icon("internaldrive"), AppResources::text("Revenir à cet ordinateur"), m_location.box);
    // Each button takes a whole row without a label, and the button itself is the key by which
    // showLocation later shows or hides that row.
    for (QPushButton* button : {m_change, m_revealButton, m_thisComputer}) {
        button->setFlat(true);
        m_location.rows->addRow(button);
    }
    m_importer = new BackupFolderImporter(destination, this);
    connect(m_change, &QPushButton::clicked, m_importer, &BackupFolderImporter::present);
    // A newly chosen folder may hold other copies, so the coordinator reads them again; the pane
    // then updates through its signals.
    connect(m_importer, &BackupFolderImporter::chosen, m_backups, &BackupCoordinator::refresh);
    // The folder is asked for at click time, not captured, because the destination can change
    // while the pane lives. The path is created first, so a folder that doesn't exist before the
    // first copy can still be shown.
    connect(m_revealButton, &QPushButton::clicked, this, [this] {
        if (const auto folder = m_backups->destination().directory()) {
            QDir().mkpath(*folder); // a failure still asks for the reveal
            if (m_reveal)
                m_reveal(*folder);
        }
    });
    // The refresh comes after the switch, so that it works on the new destination and not on the
    // folder just left.
    connect(m_thisComputer, &QPushButton::clicked, this, [this] {
        m_backups->destination().chooseThisComputer();
        m_backups->refresh();
    });

    m_state = addSection(AppResources::text("État"));
    m_last = new QLabel(m_state.box);
    m_count = new QLabel(m_state.box);
    m_thumbnails = new QLabel(m_state.box);
    // Only the family changes; the point size is taken from the label's own font.
    m_thumbnails->setFont(QFont(QStringLiteral("monospace"), m_thumbnails->font().pointSize()));
    m_state.rows->addRow(AppResources::text("Dernière sauvegarde"), m_last);
    m_state.rows->addRow(AppResources::text("Copies conservées"), m_count);
    m_state.rows->addRow(AppResources::text("Vignettes partagées"), m_thumbnails);
    m_backUp = new QPushButton(m_state.box);
    m_backUp->setObjectName(QStringLiteral("ovrane.backup.now"));
    m_state.rows->addRow(m_backUp);
    m_progress = new QProgressBar(m_state.box);
    m_progress->setRange(0, 0); // the coordinator tells no step: a bar that turns
    m_progress->setTextVisible(false);
    // A slimmer bar than the style proposes: a hint of 20 pixels gives a maximum of 12.
    m_progress->setMaximumHeight(m_progress->sizeHint().height() / 2 + 2);
    m_progress->setAccessibleName(AppResources::text("Sauvegarde en cours…"));
    m_state.rows->addRow(m_progress);
    // The copy ends later, perhaps after the pane is gone, hence the guarded pointer tested before
    // use. Only a failure opens a dialog here, with the coordinator's error or a general text if
    // it has none; success is told by the announcement in the isWorkingChanged handler.
    connect(m_backUp, &QPushButton::clicked, this, [this] {
        m_backups->backUp(BackupReason::manual, [self = QPointer<BackupsPane>(this)](const std::optional<BackupFile>& file) {
            if (self && !file)
                self->showMessage(self->m_backups->lastError().value_or(AppResources::text("La sauvegarde a échoué.")));
        });
    });

    // The title is left empty because showCopies sets or hides it depending on whether there are
    // copies.
    m_copies = addSection(QString());

    // One loop works because these signals share one signature; a signal with other parameters
    // would not fit in the list and needs a connect of its own.
    for (auto signal : {&BackupDestinationStore::kindChanged, &BackupDestinationStore::displayNameChanged,
                        &BackupDestinationStore::problemChanged, &BackupDestinationStore::folderURLChanged})
        connect(&destination, signal, this, &BackupsPane::showLocation);
    for (auto signal : {&BackupCoordinator::backupsChanged, &BackupCoordinator::thumbnailBytesChanged,
                        &BackupCoordinator::lastErrorChanged, &BackupCoordinator::needsDestinationChoiceChanged})
        connect(m_backups, signal, this, &BackupsPane::showState);
    // The rebuild discards the row buttons, so it is queued and runs from the event loop once the
    // code that emitted the signal has returned. The count in the state section doesn't wait:
    // showState is connected to the same signal directly.
    connect(m_backups, &BackupCoordinator::backupsChanged, this, &BackupsPane::showCopies, Qt::QueuedConnection);
    // Only the step from working to idle is announced. For a flag going false, true, false, the
    // first change just stores true and the second announces the result; a repeated signal with
    // the same value announces nothing. All three sections are then refreshed because each of them
    // disables something during a job.
    connect(m_backups, &BackupCoordinator::isWorkingChanged, this, [this] {
        const bool working = m_backups->isWorking();
        if (m_wasWorking && !working && m_announce) {
            const auto error = m_backups->lastError();
            m_announce(error ? AppResources::text("Échec de la sauvegarde : %1").arg(*error) : AppResources::text("Sauvegarde terminée"));
        }
        m_wasWorking = working;
        showLocation();
        showState();
        showCopies();
    });
    // Starts from the real value, so a job already running when the pane is built is still
    // announced at its end. The show calls then fill the widgets, as no signal has done so yet.
    m_wasWorking = m_backups->isWorking();
    showLocation();
    showState();
    showCopies();
}

void BackupsPane::paneShown()
{
    if (!m_backups)
        return;
    // The destination is reconnected before the refresh, so that the copies are looked up with the
    // connection renewed.
    m_backups->destination().reconnect();
    m_backups->refresh();
}

void BackupsPane::showLocation()
{
    const BackupDestinationStore& destination = m_backups->destination();
    const bool working = m_backups->isWorking();
    m_destination->setText(destination.displayName());
    // The two buttons that change the destination are blocked during a job, so it doesn't move
    // under a running copy or restore. Revealing the folder changes no setting and stays
    // available.
    m_change->setEnabled(!working);
    setRowShown(m_location.rows, m_revealButton, destination.directory().has_value());
    setRowShown(m_location.rows, m_thisComputer, destination.kind() == BackupDestinationStore::Kind::folder);
    m_thisComputer->setEnabled(!working);
    // The footer has room for one text: a problem takes the place of the usual note, which comes
    // back once the problem is gone.
    if (const auto problem = destination.problem())
        setFooterProblem(m_location, *problem, StatusColor(StatusColor::Role::error));
    else
        setFooter(m_location, AppResources::text("Les copies déjà prises restent à l'ancien emplacement."));
}

void BackupsPane::showState()
{
    const auto last = m_backups->lastBackupDate();
    m_last->setText(last ? DetailsText::dayAndTime(*last) : AppResources::text("Aucune"));
    m_count->setText(QLocale().toString(qlonglong(m_backups->backups().size())));
    m_thumbnails->setText(bytesText(m_backups->thumbnailBytes()));
    const bool working = m_backups->isWorking();
    // The button needs both an idle coordinator and a settled destination. If a choice is still
    // needed while idle, it keeps its normal text but can't be clicked.
    m_backUp->setEnabled(!working && !m_backups->needsDestinationChoice());
    m_backUp->setText(working ? AppResources::text("Sauvegarde en cours…") : AppResources::text("Sauvegarder maintenant"));
    m_backUp->setIcon(working ? QIcon() : Symbols::icon("arrow.clockwise"));
    setRowShown(m_state.rows, m_progress, working);
    // The error stays in the footer for as long as the coordinator keeps it, hiding the
    // explanation of how long copies are kept.
    if (const auto error = m_backups->lastError()) {
        setFooterProblem(m_state, *error, StatusColor(StatusColor::Role::error));
    } else {
        setFooter(m_state, AppResources::text(
                               "Ovrane enregistre chaque jour une copie de votre catalogue, et une copie avant chaque restauration, "
                               "import, fusion de doublons ou suppression en masse. Vos fichiers 3D n'y sont pas copiés : ils "
                               "restent où ils sont. Sont conservées : une copie par jour sur sept jours, une par semaine sur quatre "
                               "semaines, une par mois sur six mois, et les copies de protection pendant trente jours."));
    }
}

void BackupsPane::showCopies()
{
    // The list is rebuilt in full each time. The button list is emptied along with the rows
    // because it holds plain pointers, which would otherwise outlive the widgets they point to.
    SettingsDialogs::clearRows(m_copies.rows);
    m_rowButtons.clear();
    const QList<BackupFile>& files = m_backups->backups();
    // With no copies the section becomes a short message without header or footer, and rows()
    // stays empty. The other path has to show the header again, since this one may have hidden it
    // earlier.
    if (files.isEmpty()) {
        m_copies.header->hide();
        setFooter(m_copies, QString());
        auto* title = new QLabel(AppResources::text("Aucune sauvegarde"), m_copies.box);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        auto* text = secondaryLabel(AppResources::text("La première copie sera prise au prochain lancement de Ovrane, ou tout de suite "
                                                       "avec « Sauvegarder maintenant »."),
                                    false, m_copies.box);
        text->setAlignment(Qt::AlignCenter);
        m_copies.rows->addRow(title);
        m_copies.rows->addRow(text);
        return;
    }
    m_copies.header->setText(AppResources::text("Copies"));
    m_copies.header->show();
    setFooter(m_copies, AppResources::text("Chaque copie contient les objets et leurs notes, les bibliothèques, les tags, l'historique "
                                           "d'impression, les vignettes et les liens vers vos fichiers, pour les relier de nouveau après "
                                           "une restauration."));
    // Read once for the whole list. Rows made during a job are disabled, and they become usable
    // again because the change of the working flag rebuilds them.
    const bool working = m_backups->isWorking();
    for (const BackupFile& file : files) {
        auto* row = new QPushButton(m_copies.box);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
        row->setIcon(Symbols::icon(reasonSymbol(file.reason)));
        // Two lines: the date, then the reason and the size. A manual copy of 0 bytes has
        // "Manuelle  ·  Zéro octet" as its second line.
        row->setText(DetailsText::dayAndTime(file.createdAt) + QLatin1Char('\n') + reasonLabel(file.reason) + QStringLiteral("  ·  ")
                     + bytesText(file.byteCount));
        row->setAccessibleDescription(AppResources::text("Restaurer ou supprimer"));
        row->setEnabled(!working);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The file is captured by value, since the coordinator's list may have been replaced by
        // the time the row is clicked.
        connect(row, &QPushButton::clicked, this, [this, file] { openActions(file); });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, file](const QPoint& at) {
            QMenu menu(row);
            menu.addAction(AppResources::text("Afficher dans le gestionnaire de fichiers"), this, [this, file] {
                if (m_reveal)
                    m_reveal(file.path());
            });
            // The position comes in the row's own coordinates, while exec expects screen ones. The
            // call returns only when the menu closes, which is why the menu can live on the stack.
            menu.exec(row->mapToGlobal(at));
        });
        m_rowButtons.append(row);
        m_copies.rows->addRow(row);
    }
}

void BackupsPane::openActions(const BackupFile& file)
{
    const QLocale locale;
    // A copy's time is kept in UTC; the user reads the local one.
    const QDateTime local = file.createdAt.toLocalTime();
    auto* box = new QMessageBox(QMessageBox::NoIcon,
                                AppResources::text("Sauvegarde du %1")
                                    .arg(locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ')
                                         + locale.toString(local.time(), QLocale::ShortFormat)),
                                AppResources::text("Restaurer ajoute à votre catalogue les objets, bibliothèques, tags et impressions de cette "
                                                   "sauvegarde qui n'y sont plus. Rien de ce qui s'y trouve n'est modifié ni effacé. Les "
                                                   "objets dont le fichier est introuvable seront à relier. Une copie de l'état actuel est "
                                                   "prise juste avant. Supprimer n'efface que ce fichier."),
                                QMessageBox::NoButton, this);
    // The box deletes itself on closing. m_dialog is a QPointer, so it then turns null and
    // openDialog() doesn't return a dead dialog.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* restoreButton = box->addButton(AppResources::text("Restaurer ce qui manque"), QMessageBox::AcceptRole);
    restoreButton->setObjectName(QStringLiteral("ovrane.backup.restore"));
    QPushButton* deleteButton = box->addButton(AppResources::text("Supprimer ce fichier de sauvegarde"), QMessageBox::DestructiveRole);
    deleteButton->setObjectName(QStringLiteral("ovrane.backup.delete"));
    // As the only button with the reject role, it is also what Escape triggers.
    box->addButton(AppResources::text("Annuler"), QMessageBox::RejectRole);
    // open() below returns at once, so the choice arrives here later, with its own copy of the
    // file. Cancelling matches neither button and does nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, file, restoreButton, deleteButton](QAbstractButton* button) {
        if (button == restoreButton)
            restore(file);
        else if (button == deleteButton)
            m_backups->remove(file);
    });
    box->open();
    m_dialog = box;
}

void BackupsPane::restore(const BackupFile& file)
{
    // As with a manual copy, the pane may be gone when the restore ends. A summary means success
    // and is shown as information; its absence means failure, with the coordinator's error
    // preferred over the general text.
    m_backups->restore(file, [self = QPointer<BackupsPane>(this)](const std::optional<BackupRestoreSummary>& summary) {
        if (!self)
            return;
        if (summary)
            self->showMessage(summary->message(), true);
        else
            self->showMessage(self->m_backups->lastError().value_or(
                AppResources::text("La restauration n'a pas abouti. Votre catalogue n'a pas été modifié.")));
    });
}

void BackupsPane::showMessage(const QString& text, bool succeeded)
{
    // m_dialog follows the latest dialog only, so a result shown after the actions box takes its
    // place there.
    m_dialog = SettingsDialogs::alert(this, AppResources::text("Sauvegardes"), text, {},
                                      succeeded ? SettingsDialogs::AlertTone::information : SettingsDialogs::AlertTone::warning);
}
