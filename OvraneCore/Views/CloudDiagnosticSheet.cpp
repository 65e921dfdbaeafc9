/*
 * Shows the state of synchronisation as a scrolling page above a fixed row of buttons. The
 * constructor builds the frame once, while rebuild() throws the page away and makes it again from
 * m_inputs. It runs at opening, at each change of the monitor and when setSurvey() brings a new
 * look at the folder. The copied text is made from the same m_inputs, so screen and clipboard draw
 * on one source. The monitor is held by pointer and must outlive the sheet.
 */
#include "Views/CloudDiagnosticSheet.h"

#include "Resources/CoreResources.h"
#include "Style/StatusColor.h"
#include "Sync/CloudSyncMonitor.h"
#include "Views/Symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives a date in the computer's time zone and the default locale's month names, or "Aucune" when
// there is none. With a French locale one hour ahead of UTC, 13:05:09 UTC on 3 March reads "3 mars
// 14:05:09".
QString shown(const std::optional<QDateTime>& date)
{
    return date ? QLocale().toString(date->toLocalTime(), QStringLiteral("d MMM HH:mm:ss")) : CoreResources::text("Aucune");
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Lets the user select and copy a single message or value without taking the whole diagnostic.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Puts a symbol beside a text that wraps. With a colour, both take it; without one, the symbol is
// tinted with the palette's ordinary text colour so that it matches the untouched label.
QWidget* symbolRow(const QString& symbol, const QString& text, std::optional<QColor> colour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    const QColor tint = colour.value_or(row->palette().color(QPalette::WindowText));
    // The screen's pixel ratio is passed along so the symbol can be drawn for that density instead
    // of being scaled up.
    icon->setPixmap(Symbols::pixmap(symbol, 18, tint, row->devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* title = label(text, row);
    if (colour) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, *colour);
        title->setPalette(palette);
    }
    layout->addWidget(title, 1);
    return row;
}

} // namespace

CloudDiagnosticSheet::CloudDiagnosticSheet(CloudStorageMode storage, bool syncEnabled, const CloudSyncMonitor& monitor,
                                           std::function<void()> requestSurvey, QWidget* parent)
    : QDialog(parent), m_requestSurvey(std::move(requestSurvey))
{
    m_inputs.storage = storage;
    m_inputs.syncEnabled = syncEnabled;
    // Set before the first rebuild(), which dereferences it without a check.
    m_inputs.monitor = &monitor;
    setWindowTitle(CoreResources::text("Diagnostic cloud"));
    setMinimumSize(minimumSheetSize);
    resize(sizeHint());
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    m_content = new QVBoxLayout(inner);
    // The layout is installed on the inner widget before this call, as QScrollArea needs in order
    // to show and size the content. The scroll area then owns the widget.
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    m_check = new QPushButton(Symbols::icon("arrow.clockwise"), CoreResources::text("Vérifier le dossier cloud"), this);
    m_check->setObjectName(QStringLiteral("cloudDiagnostic.checkFolder"));
    // Checking makes sense only if sync is wanted, the store is not the in-memory one and there is
    // a callback to ask. This is decided once, here: a later change of storage or sync setting
    // does not reach an open sheet.
    m_check->setEnabled(syncEnabled && storage != CloudStorageMode::memory && m_requestSurvey);
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_requestSurvey)
            m_requestSurvey();
    });
    m_copy = new QPushButton(Symbols::icon("doc.on.doc"), CoreResources::text("Copier le diagnostic"), this);
    m_copy->setObjectName(QStringLiteral("cloudDiagnostic.copy"));
    connect(m_copy, &QPushButton::clicked, this, &CloudDiagnosticSheet::copyDiagnostic);
    actions->addWidget(m_check);
    actions->addStretch(1);
    actions->addWidget(m_copy);
    layout->addLayout(actions);
    layout->addWidget(label(CoreResources::text("Le diagnostic ne contient rien de votre catalogue : seulement l'état de la "
                                                "synchronisation et ses messages, sans chemin de fichier, sans identifiant "
                                                "d'ordinateur et sans nom d'hôte."),
                            this));
    // Return means "Terminé", whichever button had the focus before.
    m_check->setAutoDefault(false);
    m_copy->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    m_done = buttons->addButton(CoreResources::text("Terminé"), QDialogButtonBox::AcceptRole);
    m_done->setObjectName(QStringLiteral("cloudDiagnostic.done"));
    m_done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // With the sheet as receiver, the connection ends when the sheet is destroyed.
    connect(&monitor, &CloudSyncMonitor::changed, this, &CloudDiagnosticSheet::rebuild);
    // Fills the page at once from the monitor alone. The computers box is missing until an answer
    // comes in through setSurvey().
    rebuild();
    // An enabled button implies a callback that is not empty, so the call below needs no test of
    // its own; calling an empty std::function would throw.
    if (m_check->isEnabled())
        m_requestSurvey();
}

// The survey is kept until the next one replaces it. A change of the monitor therefore redraws the
// same survey beside newer exchanges.
void CloudDiagnosticSheet::setSurvey(const SyncFolderSurvey& survey)
{
    m_inputs.survey = survey;
    rebuild();
}

QString CloudDiagnosticSheet::diagnosticText() const
{
    // The time is that of the call and in UTC, unlike the dates on the page, which are local.
    return CloudDiagnostic::diagnosticText(m_inputs, QDateTime::currentDateTimeUtc(), QCoreApplication::applicationVersion());
}

void CloudDiagnosticSheet::copyDiagnostic()
{
    QApplication::clipboard()->setText(diagnosticText());
    // Nothing sets this back. The button stands outside the rebuilt page, so it also keeps its new
    // label and symbol; another click still copies a fresh text.
    m_copied = true;
    m_copy->setText(CoreResources::text("Diagnostic copié"));
    m_copy->setIcon(Symbols::icon("checkmark"));
    if (m_announce)
        m_announce(CoreResources::text("Diagnostic copié"));
}

// Starts from an empty page each time instead of updating widgets in place. A redraw therefore
// folds opened details again and loses any text selection.
void CloudDiagnosticSheet::rebuild()
{
    // Deleting a layout item does not delete its widget, so both are deleted; the widget takes its
    // children with it. The final stretch has no widget, and deleting null does nothing. Deletion
    // is immediate, so a widget of this page must not call rebuild() directly from its own signal.
    while (QLayoutItem* item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The widget inside the scroll area, used as parent for what is added to the page.
    QWidget* page = m_content->parentWidget();
    const CloudSyncMonitor& monitor = *m_inputs.monitor;
    const QColor warning = StatusColor(StatusRole::warning).resolve();

    // The status, and why it failed last.
    m_content->addWidget(symbolRow(CloudDiagnostic::statusSymbol(m_inputs), CloudDiagnostic::statusText(m_inputs),
                                   CloudDiagnostic::showsWarning(m_inputs) ? std::optional<QColor>(warning) : std::nullopt, page));
    // At most one explanation is shown: a failure comes before a plain problem.
    if (const auto failure = monitor.lastFailure())
        m_content->addWidget(label(failure->explication, page));
    else if (monitor.lastProblem())
        m_content->addWidget(label(*monitor.lastProblem(), page));

    auto* details = new QGroupBox(CoreResources::text("Détails"), page);
    auto* form = new QFormLayout(details);
    form->addRow(CoreResources::text("Synchronisation demandée"),
                 label(m_inputs.syncEnabled ? CoreResources::text("Oui") : CoreResources::text("Non"), details));
    form->addRow(CoreResources::text("Base ouverte"), label(CloudDiagnostic::storageText(m_inputs.storage), details));
    form->addRow(CoreResources::text("Dossier cloud"), label(CloudDiagnostic::folderText(m_inputs), details));
    form->addRow(CoreResources::text("Dernière réception"), label(shown(monitor.lastSuccessfulImport()), details));
    form->addRow(CoreResources::text("Dernier envoi"), label(shown(monitor.lastSuccessfulExport()), details));
    // The row appears only when the failure names refused types. They are joined in the locale's
    // way, for example "A, B et C" in French.
    if (const auto failure = monitor.lastFailure(); failure && !failure->refusedTypes.isEmpty())
        form->addRow(CoreResources::text("Données refusées"), label(QLocale().createSeparatedList(failure->refusedTypes), details));
    // A single failure is already told by the status, so the count starts to show at 2.
    if (monitor.echecsConsecutifs() > 1)
        form->addRow(CoreResources::text("Échecs à la suite"), label(QLocale().toString(monitor.echecsConsecutifs()), details));
    m_content->addWidget(details);

    if (m_inputs.survey) {
        const SyncFolderSurvey& survey = *m_inputs.survey;
        auto* computers = new QGroupBox(CoreResources::text("Ordinateurs"), page);
        auto* rows = new QFormLayout(computers);
        // The order is a list of indices into survey.devices, not of devices. The same index must
        // go to computerName(), or a row would carry another computer's name.
        for (int i : CloudDiagnostic::computerOrder(survey)) {
            const SyncFolderSurvey::Device& device = survey.devices[i];
            QString text = CoreResources::text("Dernier changement : %1").arg(shown(device.lastChange));
            // Waiting segments are listed for the other computers only.
            if (!device.isThisComputer)
                text += QLatin1Char('\n') + CoreResources::text("Segments en attente : %1").arg(device.pendingSegments);
            if (device.hasGap)
                text += QLatin1Char('\n') + CoreResources::text("Un segment manque encore");
            QString name = CloudDiagnostic::computerName(survey, i);
            if (device.isThisComputer)
                name += CoreResources::text(" (celui-ci)");
            rows->addRow(name, label(text, computers));
        }
        // These three counts belong to the whole folder, not to one computer, and are shown even
        // at zero.
        rows->addRow(CoreResources::text("Copies en conflit"), label(QLocale().toString(survey.conflictCopies), computers));
        rows->addRow(CoreResources::text("Fichiers inconnus"), label(QLocale().toString(survey.unknownFiles), computers));
        rows->addRow(CoreResources::text("Vignettes en attente"), label(QLocale().toString(survey.pendingThumbnails), computers));
        m_content->addWidget(computers);
    }

    auto* exchanges = new QGroupBox(CoreResources::text("Derniers échanges"), page);
    auto* list = new QVBoxLayout(exchanges);
    if (monitor.events().isEmpty())
        list->addWidget(label(CoreResources::text("Aucun échange depuis le lancement."), exchanges));
    for (const CloudSyncEvent& event : monitor.events()) {
        // An exchange with no end date is still running and is not coloured as a failure, even
        // though `succeeded` is false at that point. Only one that has ended without success gets
        // the warning colour.
        const bool failed = event.endDate && !event.succeeded;
        list->addWidget(symbolRow(CloudDiagnostic::outcomeSymbol(event),
                                  CloudDiagnostic::kindTitle(event.kind) + QStringLiteral("  ")
                                      + QLocale().toString(event.startDate.toLocalTime().time(), QStringLiteral("HH:mm:ss")),
                                  failed ? std::optional<QColor>(warning) : std::nullopt, exchanges));
        // The summary and the detail are tested separately, so an event may show either one, both
        // or neither.
        if (event.errorSummary) {
            QLabel* summary = label(*event.errorSummary, exchanges);
            QPalette palette = summary->palette();
            palette.setColor(QPalette::WindowText, warning);
            summary->setPalette(palette);
            list->addWidget(summary);
        }
        if (event.errorDetail) {
            // The report behind the sentence, with its codes, folded away until asked for.
            auto* disclosure = new QToolButton(exchanges);
            disclosure->setText(CoreResources::text("Détails"));
            disclosure->setCheckable(true);
            disclosure->setAutoRaise(true);
            disclosure->setArrowType(Qt::RightArrow);
            disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            QLabel* detail = label(*event.errorDetail, exchanges);
            detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            QPalette palette = detail->palette();
            // Only this label's own palette changes: its text takes the dimmer placeholder colour,
            // so the report stands back from the summary.
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            detail->setPalette(palette);
            detail->setVisible(false);
            // The button and the label share one parent and are deleted together by rebuild(), so
            // the captured pointers stay valid for as long as the button can be toggled.
            connect(disclosure, &QToolButton::toggled, detail, [disclosure, detail](bool open) {
                disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                detail->setVisible(open);
            });
            list->addWidget(disclosure);
            list->addWidget(detail);
        }
    }
    m_content->addWidget(exchanges);
    // Keeps the boxes at the top when they are shorter than the view. It is an item of m_content
    // too, and the next rebuild() removes it with the rest.
    m_content->addStretch(1);
}
