/*
 * Builds the general pane in four sections and keeps them in step with GeneralSettingsState.
 * Clicks go to the state; the slicer and example rows are redrawn from its signals, while the
 * format boxes are redrawn right after each toggle because the state has no signal for them. The
 * three show methods read the state afresh and can be called at any time once the constructor has
 * made the widgets. The example count arrives later than it is asked for, so paneShown() only
 * starts it.
 */
#include "Settings/GeneralPane.h"

#include "ImportExport/ImportManager.h"
#include "Resources/AppResources.h"
#include "Settings/GeneralSettingsState.h"
#include "Settings/SettingsDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

GeneralPane::GeneralPane(GeneralSettingsState& state, Actions actions, QWidget* parent)
    : SettingsForm(parent), m_state(state), m_actions(std::move(actions))
{
    const Section models = addSection(
        AppResources::text("Modèles 3D"),
        AppResources::text("Permet d'envoyer un fichier STL ou 3MF du catalogue directement vers votre trancheur, depuis le menu "
                           "contextuel ou l'inspecteur."));
    auto* slicer = new QWidget(models.box);
    auto* line = new QHBoxLayout(slicer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The label and the choose button start without text; showSlicer() fills them at the end of
    // the constructor.
    m_slicerName = secondaryLabel(QString(), false, slicer);
    m_choose = new QPushButton(slicer);
    m_clear = new QPushButton(AppResources::text("Effacer"), slicer);
    line->addWidget(m_slicerName, 1);
    line->addWidget(m_choose);
    line->addWidget(m_clear);
    models.rows->addRow(AppResources::text("Trancheur"), slicer);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        // The chooser may close after the pane is destroyed, so the callback holds a QPointer
        // rather than a bare this. The row is read again whatever was chosen, which is harmless
        // after a cancel.
        if (m_actions.chooseSlicer)
            m_actions.chooseSlicer([self = QPointer<GeneralPane>(this)] {
                if (self)
                    self->showSlicer();
            });
    });
    // No redraw is needed here: clearing emits slicerChanged, which leads to showSlicer().
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state.clearSlicerApp(); });
    connect(&m_state, &GeneralSettingsState::slicerChanged, this, &GeneralPane::showSlicer);

    const Section formats = addSection(
        AppResources::text("Formats importés"),
        AppResources::text("Seuls les formats activés sont proposés et recherchés lors de l'analyse d'un dossier. Au moins un format "
                           "doit rester activé."));
    for (const ModelFileFormat& format : ImportManager::importableFormats()) {
        auto* toggle = new QCheckBox(format.displayName(), formats.box);
        // Keyed by rawValue(), the same key showFormats() and formatSwitch() look up.
        m_formats.insert(format.rawValue(), toggle);
        formats.rows->addRow(toggle);
        // The state may refuse to switch off the last format, so the boxes are read back instead
        // of trusting `on`. All are redrawn because one change can lock or unlock another: with
        // two formats on, switching one off locks the one left.
        connect(toggle, &QCheckBox::toggled, this, [this, format](bool on) {
            m_state.setFormat(format, on);
            showFormats();
        });
    }

    const Section examples = addSection(
        AppResources::text("Modèles d'exemple"),
        AppResources::text("Ovrane installe trois modèles au premier lancement pour que le catalogue ne soit pas vide. Les retirer "
                           "supprime aussi les fichiers copiés ; vous pouvez les réinstaller depuis cet écran."));
    auto* row = new QWidget(examples.box);
    auto* exampleLine = new QHBoxLayout(row);
    exampleLine->setContentsMargins(0, 0, 0, 0);
    m_examplesText = new QLabel(row);
    m_examplesButton = new QPushButton(row);
    exampleLine->addWidget(m_examplesText, 1);
    exampleLine->addWidget(m_examplesButton);
    examples.rows->addRow(row);
    // One button serves both ways, decided by the count at the moment of the click. Reinstalling
    // deletes nothing and starts at once; removing goes through a confirmation.
    connect(m_examplesButton, &QPushButton::clicked, this, [this] {
        if (m_state.examplesCount() <= 0) {
            m_state.reinstallExamples();
            return;
        }
        m_dialog = SettingsDialogs::confirm(
            this, AppResources::text("Retirer les modèles d'exemple ?"),
            AppResources::text("Les trois modèles fournis avec Ovrane et leurs fichiers copiés seront supprimés. Vos propres objets ne "
                               "sont pas touchés."),
            AppResources::text("Retirer les modèles d'exemple"), [this] { m_state.removeExamples(); });
    });
    connect(&m_state, &GeneralSettingsState::examplesCountChanged, this, &GeneralPane::showExamples);
    // Clearing the failure emits this signal too. When the alert's callback clears it, the handler
    // runs again, finds no failure and opens no second alert.
    connect(&m_state, &GeneralSettingsState::removalFailureChanged, this, [this] {
        if (const auto failure = m_state.removalFailure())
            m_dialog = SettingsDialogs::alert(this, AppResources::text("Les modèles d'exemple n'ont pas pu être retirés"), *failure,
                                              [this] { m_state.clearRemovalFailure(); });
    });

    const Section help = addSection(AppResources::text("Aide"));
    auto* livret = new QPushButton(AppResources::text("Ouvrir le livret"), help.box);
    // These names stay the same whatever the language of the button texts, so the buttons can be
    // found by them.
    livret->setObjectName(QStringLiteral("settings.livret"));
    auto* welcome = new QPushButton(AppResources::text("Revoir l'accueil"), help.box);
    welcome->setObjectName(QStringLiteral("settings.replayWelcome"));
    help.rows->addRow(AppResources::text("Livret"), livret);
    help.rows->addRow(AppResources::text("Accueil"), welcome);
    connect(livret, &QPushButton::clicked, this, [this] {
        if (m_actions.openLivret)
            m_actions.openLivret();
    });
    connect(welcome, &QPushButton::clicked, this, [this] { m_state.replayWelcome(); });

    // Must stay last: the show methods use the widgets made above without testing them for null.
    showSlicer();
    showFormats();
    showExamples();
}

void GeneralPane::paneShown()
{
    // The recount runs in the background; the row keeps its present text until
    // examplesCountChanged arrives.
    m_state.refreshExamplesCount();
}

void GeneralPane::showSlicer()
{
    const std::optional<QString> name = m_state.slicerDisplayName();
    m_slicerName->setText(name ? *name : AppResources::text("Aucun"));
    m_choose->setText(name ? AppResources::text("Changer…") : AppResources::text("Choisir…"));
    // With no slicer chosen there is nothing to forget, so the button is hidden rather than
    // disabled.
    m_clear->setVisible(name.has_value());
}

void GeneralPane::showFormats()
{
    for (const ModelFileFormat& format : ImportManager::importableFormats()) {
        QCheckBox* toggle = m_formats.value(format.rawValue());
        // setChecked() emits toggled when the value changes, which would call setFormat() and come
        // back into this method. The blocker lasts for one turn of the loop and restores the
        // signals at its end.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(m_state.isFormatEnabled(format));
        const bool locked = m_state.isFormatLocked(format);
        // The only box still on is greyed out, and its tooltip gives the reason; both are undone
        // as soon as a second format is on.
        toggle->setEnabled(!locked);
        toggle->setToolTip(locked ? AppResources::text("Au moins un format doit rester activé.") : QString());
    }
}

void GeneralPane::showExamples()
{
    const bool none = m_state.examplesCount() <= 0;
    m_examplesText->setText(none ? AppResources::text("Les modèles d'exemple ont été retirés.")
                                 : AppResources::text("Trois modèles fournis avec Ovrane"));
    m_examplesText->setForegroundRole(none ? QPalette::PlaceholderText : QPalette::WindowText);
    m_examplesButton->setText(none ? AppResources::text("Réinstaller") : AppResources::text("Retirer…"));
    // The object name follows the button's present role, so a search for the removal name finds
    // nothing while the button offers to reinstall.
    m_examplesButton->setObjectName(none ? QStringLiteral("settings.examples.reseed") : QStringLiteral("settings.examples.remove"));
}
