/*
 * Builds the form for the catalogue's database and its cloud folder on top of a shared settings
 * state. The widgets are made once in the constructor; after that, clicks only call the state, and
 * its changed signal leads to showState, which recomputes every text and every row's visibility.
 * Rows reporting on the sync can be handed in from outside and are merged into the cloud section,
 * where showState also governs them.
 */
#include "Settings/DatabasePane.h"

#include "Resources/AppResources.h"
#include "Settings/DatabaseSettingsState.h"
#include "Settings/SettingsDialogs.h"
#include "Views/DetailsText.h"
#include "Views/StatusLine.h"
#include "Views/Symbols.h"
#include "Views/SyncStatusRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The state is kept by reference and must outlive the pane.
DatabasePane::DatabasePane(DatabaseSettingsState& state, QWidget* parent) : SettingsForm(parent), m_state(state)
{
    // Decided once, at construction. For a readable store the section is never made and
    // m_retireError stays null, which is why showState tests it.
    if (m_state.showsUnreadableStore()) {
        const Section unreadable = addSection(
            AppResources::text("Base illisible"),
            AppResources::text("L'ancienne base est conservée à côté, horodatée, et vos sauvegardes ne sont pas touchées. Ovrane se "
                               "relance et crée une base neuve, que vous pourrez remplir depuis une sauvegarde."));
        unreadable.rows->addRow(statusLabel(
            QStringLiteral("externaldrive.badge.exclamationmark"),
            AppResources::text("Ovrane n'a pas pu ouvrir votre base et travaille dans un catalogue temporaire : rien n'y est enregistré."),
            StatusColor(StatusColor::Role::warning), unreadable.box));
        m_retire = new QPushButton(AppResources::text("Repartir d'une base neuve…"), unreadable.box);
        unreadable.rows->addRow(m_retire);
        m_retireError = new StatusLine(QStringLiteral("exclamationmark.triangle"), StatusColor(StatusColor::Role::warning),
                                       unreadable.box);
        unreadable.rows->addRow(m_retireError);
        // Nothing happens on the click itself: the store is set aside only from the confirmation's
        // callback.
        connect(m_retire, &QPushButton::clicked, this, [this] {
            m_dialog = SettingsDialogs::confirm(
                this, AppResources::text("Repartir d'une base neuve ?"),
                AppResources::text("L'ancienne base est renommée à côté, rien n'est effacé. Ovrane se relance pour en créer une neuve."),
                AppResources::text("Mettre l'ancienne base de côté"), [this] { m_state.retireUnreadableStore(); });
        });
    }

    m_store = addSection(AppResources::text("Base de données"));
    m_created = new QLabel(m_store.box);
    m_objects = new QLabel(m_store.box);
    m_store.rows->addRow(AppResources::text("Créée le"), m_created);
    m_store.rows->addRow(AppResources::text("Nombre d'objets"), m_objects);

    m_cloud = addSection(AppResources::text("Cloud"));
    m_sync = new QCheckBox(AppResources::text("Synchroniser avec le cloud"), m_cloud.box);
    m_cloud.rows->addRow(m_sync);
    auto* folderRow = new QWidget(m_cloud.box);
    auto* folderLine = new QHBoxLayout(folderRow);
    folderLine->setContentsMargins(0, 0, 0, 0);
    m_folder = secondaryLabel(QString(), false, folderRow);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Made without a text: showState writes "Choisir…" or "Changer…" depending on whether a folder
    // is set.
    m_chooseFolder = new QPushButton(folderRow);
    folderLine->addWidget(m_folder, 1);
    folderLine->addWidget(m_chooseFolder);
    m_cloud.rows->addRow(AppResources::text("Dossier cloud"), folderRow);
    m_folderState = new StatusLine(QStringLiteral("exclamationmark.triangle.fill"), StatusColor(StatusColor::Role::warning),
                                   m_cloud.box);
    m_cloud.rows->addRow(m_folderState);

    // The whole notice is one widget, so that its icon, text and button are shown or hidden as a
    // single form row.
    m_notice = new QWidget(m_cloud.box);
    auto* noticeLine = new QHBoxLayout(m_notice);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(m_notice);
    info->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"), 14, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    noticeLine->addWidget(info);
    noticeLine->addWidget(secondaryLabel(AppResources::text("Ce changement prendra effet au prochain lancement de Ovrane."), true, m_notice), 1);
    m_relaunch = new QPushButton(AppResources::text("Relancer maintenant"), m_notice);
    noticeLine->addWidget(m_relaunch);
    m_cloud.rows->addRow(m_notice);

    // The status, then "Réessayer", which checks the folder again.
    m_statusRow = new QWidget(m_cloud.box);
    auto* statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    m_status = new QLabel(m_statusRow);
    m_status->setWordWrap(true);
    m_retry = new QPushButton(AppResources::text("Réessayer"), m_statusRow);
    statusLine->addWidget(m_status, 1);
    statusLine->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_cloud.rows->addRow(AppResources::text("Statut de la synchronisation"), m_statusRow);
    // Built only if the start left a diagnostic, which also makes it valid to dereference it
    // below. Otherwise m_diagnostic stays null and showState skips it.
    if (!m_state.inputs().store.isUITesting && m_state.inputs().store.startupDiagnostic) {
        m_diagnostic = new QWidget(m_cloud.box);
        auto* block = new QVBoxLayout(m_diagnostic);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(6);
        block->addWidget(statusLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                     AppResources::text("Cloud indisponible : mode local uniquement pour cette session"),
                                     StatusColor(StatusColor::Role::warning), m_diagnostic));
        if (const auto& type = m_state.inputs().store.startupErrorType)
            block->addWidget(secondaryLabel(AppResources::text("Type d'erreur") + QStringLiteral(" : ") + *type, true, m_diagnostic));
        auto* text = secondaryLabel(AppResources::text("Diagnostic : ") + *m_state.inputs().store.startupDiagnostic, true, m_diagnostic);
        text->setFont(QFont(QStringLiteral("monospace"), text->font().pointSize()));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        block->addWidget(text);
        m_cloud.rows->addRow(m_diagnostic);
    }
    m_size = new QLabel(m_cloud.box);
    m_cloud.rows->addRow(AppResources::text("Taille (store local)"), m_size);
    auto* diagnostic = new QPushButton(Symbols::icon("stethoscope"), AppResources::text("Diagnostic cloud…"), m_cloud.box);
    diagnostic->setObjectName(QStringLiteral("settings.cloudDiagnostic"));
    m_cloud.rows->addRow(diagnostic);

    connect(diagnostic, &QPushButton::clicked, this, &DatabasePane::diagnosticRequested);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state.refresh(); });
    // Bound to clicked and not toggled: showState calls setChecked, which emits toggled but not
    // clicked, so a refresh of the pane never comes back as a request to switch the sync.
    connect(m_sync, &QCheckBox::clicked, this, [this](bool on) { m_state.setSyncEnabled(on); });
    // The hook may be empty, and calling an empty std::function throws, hence the test.
    connect(m_relaunch, &QPushButton::clicked, this, [this] {
        if (m_state.inputs().relaunch)
            m_state.inputs().relaunch();
    });
    // The dialog opens without blocking and deletes itself on closing. fileSelected comes only
    // when a folder is accepted, so cancelling leaves the setting as it was.
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        auto* dialog = new QFileDialog(this, AppResources::text("Dossier cloud"), m_state.cloudFolderPath());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::fileSelected, this, &DatabasePane::folderChosen);
        dialog->open();
        m_dialog = dialog;
    });
    connect(&m_state, &DatabaseSettingsState::changed, this, &DatabasePane::showState);
    // First fill, since the widgets have no content until a state is shown.
    showState();
}

void DatabasePane::paneShown()
{
    m_state.refresh();
}

void DatabasePane::folderChosen(const QString& folder)
{
    m_state.chooseCloudFolder(folder);
}

// Replaces the sync rows in the cloud section; null just removes the present ones. The fields are
// moved out of the given widget into this form, and m_syncFields remembers them so that they can
// be hidden or removed later.
void DatabasePane::setSyncStatusView(SyncStatusRows* rows)
{
    // removeRow deletes the field together with its label. The guarded pointers skip fields that
    // were destroyed in the meantime.
    for (const QPointer<QWidget>& field : std::as_const(m_syncFields)) {
        if (field)
            m_cloud.rows->removeRow(field);
    }
    m_syncFields.clear();
    if (m_syncRows)
        m_syncRows->deleteLater();
    m_syncRows = rows;
    if (!rows)
        return;
    rows->setParent(m_cloud.box);
    int row = 0;
    QFormLayout::ItemRole role;
    // The new rows go right below the status row. With that one at index 6, the first field lands
    // at 7 and the next at 8.
    m_cloud.rows->getWidgetPosition(m_statusRow, &row, &role);
    auto* form = qobject_cast<QFormLayout*>(rows->layout());
    // Without a form layout there are no separate rows to move, so the widget goes in whole as one
    // field.
    if (!form) {
        m_cloud.rows->insertRow(row + 1, rows);
        m_syncFields.append(rows);
        showState();
        return;
    }
    // Their rows join the section's form: one column of labels for the whole section.
    rows->hide();
    // The first row is taken each time, as the remaining ones move up. takeRow hands over the
    // layout items, which must be deleted here; deleting an item leaves its widget alive. The
    // emptied widget stays hidden in the section because showState still asks it about its status
    // and notice.
    while (form->rowCount() > 0) {
        const QFormLayout::TakeRowResult taken = form->takeRow(0);
        QWidget* label = taken.labelItem ? taken.labelItem->widget() : nullptr;
        QWidget* field = taken.fieldItem ? taken.fieldItem->widget() : nullptr;
        delete taken.labelItem;
        delete taken.fieldItem;
        // A row without a field widget is dropped, and the index doesn't advance, so no gap is
        // left.
        if (!field)
            continue;
        ++row;
        const auto* labelText = qobject_cast<QLabel*>(label);
        // A QLabel with an empty text counts as no label: the field then spans both columns and
        // the label is discarded. A label of any other widget type is kept.
        const bool named = label && (!labelText || !labelText->text().isEmpty());
        if (named) {
            m_cloud.rows->insertRow(row, label, field);
        } else {
            m_cloud.rows->insertRow(row, field);
            if (label)
                label->deleteLater();
        }
        m_syncFields.append(field);
    }
    showState();
}

// Safe to call any number of times: everything is derived from the state anew, and nothing depends
// on what was shown before.
void DatabasePane::showState()
{
    const auto info = m_state.storeInfo();
    // The store information and the date inside it can each be absent; the date is read only when
    // both are there, and its row is hidden otherwise.
    const bool hasDate = info && info->creationDate;
    m_created->setText(hasDate ? DetailsText::dayAndTime(*info->creationDate) : QString());
    setRowShown(m_store.rows, m_created, hasDate);
    m_objects->setText(QString::number(m_state.objectCount()));

    const bool on = m_state.syncEnabled();
    m_sync->setChecked(on);
    const QString path = m_state.cloudFolderPath();
    m_folder->setText(path.isEmpty() ? AppResources::text("Aucun") : QDir::toNativeSeparators(path));
    m_chooseFolder->setText(path.isEmpty() ? AppResources::text("Choisir…") : AppResources::text("Changer…"));
    const bool usable = m_state.folderState() == DatabaseSettingsState::FolderState::usable;
    // An error from the folder comes first, even if the folder is usable, and takes the error
    // colour. Without one, an unusable folder shows its state text as a warning, and a usable one
    // gives an empty text, which hides the row.
    const QString problem = m_state.folderError().value_or(usable ? QString() : m_state.folderStateText());
    m_folderState->setStatus(QStringLiteral("exclamationmark.triangle.fill"),
                             StatusColor(m_state.folderError() ? StatusColor::Role::error : StatusColor::Role::warning));
    m_folderState->setText(problem);
    setRowShown(m_cloud.rows, m_folderState, !problem.isEmpty());
    setRowShown(m_cloud.rows, m_notice, m_state.showsRestartNotice());
    m_status->setText(m_state.syncStatusText());
    // With the sync rows, what the mirror does is theirs to say; a store that fell back to a
    // local one has no mirror, and the pane says so.
    const bool degraded = !m_state.inputs().store.isUITesting && m_state.inputs().store.isDegraded;
    // With sync on and sync rows that show a status, this row is hidden to avoid saying it twice;
    // a degraded store brings it back. With sync off it is hidden in every case.
    setRowShown(m_cloud.rows, m_statusRow, on && (!m_syncRows || !m_syncRows->showsStatus() || degraded));
    if (m_diagnostic)
        setRowShown(m_cloud.rows, m_diagnostic, on);
    for (const QPointer<QWidget>& field : std::as_const(m_syncFields)) {
        if (!field)
            continue;
        // A status line without a text (no error to report) stays hidden, and so do the
        // notice's buttons without a notice.
        const auto* line = qobject_cast<StatusLine*>(field);
        // The buttons have no text to judge by, so they follow the notice line beside them.
        // Because every field also needs the sync to be on, switching it off hides all the merged
        // rows at once.
        const bool idleButtons = m_syncRows && field == m_syncRows->noticeButtons() && m_syncRows->noticeLine()->text().isEmpty();
        setRowShown(m_cloud.rows, field, on && !(line && line->text().isEmpty()) && !idleButtons);
    }
    m_size->setText(info ? DetailsText::byteCount(info->size) : QString());
    // The size needs both the sync on and known store information, so it disappears with the rest
    // when the sync is off.
    setRowShown(m_cloud.rows, m_size, on && info.has_value());
    if (m_retireError)
        m_retireError->setText(m_state.storeRetirementError().value_or(QString()));
    const auto error = m_state.activationError();
    // The state can change again while the error is still set; the pointer test keeps a second
    // alert from opening over the first. The alert's callback clears the error, so later changes
    // don't raise it again.
    if (error && !m_activationAlert) {
        m_dialog = m_activationAlert = SettingsDialogs::alert(this, AppResources::text("Impossible d’activer le cloud"), *error,
                                          [this] { m_state.clearActivationError(); });
    }
}
