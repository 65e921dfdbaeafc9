/*
 * Shows one object at a time in a content widget that is thrown away and built again for the next,
 * while the outer layout, the form and the catalogue connections last as long as the tab. Three
 * refreshes share the content pointers: rebuild() makes everything, rebuildHistory() refills the
 * history when the catalogue's revision changes, and updateEstimate() passes on the state of the
 * mesh analysis. The add button only raises a flag in the view model's status; the flag's change
 * signal opens the sheet, so a request raised elsewhere takes the same path. A click on a row
 * opens its correction sheet directly.
 */
#include "Printing/PrintTab.h"

#include "Catalog/LibraryViewModel.h"
#include "Insights/ObjectInsight.h"
#include "Insights/ObjectInsightsStore.h"
#include "Printing/PrintEstimateSections.h"
#include "Printing/PrintRecordSheet.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Style/StatusColor.h"
#include "Views/Symbols.h"
#include "Widgets/StarRatingView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using AppResources::text;

namespace {

// A print's quality as a row of stars, one per step of the scale.
QString stars(qint64 quality)
{
    QString row;
    // The scale sets the length of the row, not the quality: on a scale of 5, a quality of 3 gives
    // ★★★☆☆, 0 gives five hollow stars and 7 gives five full ones.
    for (qint64 i = 1; i <= PrintRecord::highestQuality; ++i)
        row += i <= quality ? QStringLiteral("★") : QStringLiteral("☆");
    return row;
}

QString shortDate(const QDateTime& date)
{
    // The pattern fixes the order day, month, year; the default locale only supplies the month's
    // name.
    return QLocale().toString(date.date(), QStringLiteral("d MMM yyyy"));
}

QLabel* passive(const QString& content, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    // Mouse events go through the label to the button holding it, so a click on the text presses
    // the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PrintTab::PrintTab(LibraryViewModel& viewModel, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_openSettings(std::move(openSettings)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_viewModel.snapshot(), &CatalogSnapshot::catalogRevisionChanged, this, [this] { rebuildHistory(); });
    // The flag is read again because its fall is a change too, and only its rise may open a sheet.
    connect(&m_viewModel.status(), &CatalogStatus::isAddingPrintChanged, this, [this] {
        if (m_viewModel.status().isAddingPrint())
            showAddSheet();
    });
}

void PrintTab::setObject(Object3D* object)
{
    // Handing over the shown object again keeps the widgets, and with them the cursor and the text
    // being typed. m_content is tested as well because m_object starts null: a first call with
    // null must still reach rebuild().
    if (object == m_object && m_content)
        return;
    m_object = object;
    // These connections have the tab as context, so they would outlive the change of object and
    // the former insight would go on refreshing the estimate of the new one.
    for (const auto& connection : m_insightConnections)
        disconnect(connection);
    m_insightConnections.clear();
    m_insight = object ? m_viewModel.insights().insight(*object) : nullptr;
    if (m_insight)
        for (auto signal : {&ObjectInsight::meshAnalysisChanged, &ObjectInsight::meshAnalysisFailedChanged,
                            &ObjectInsight::isAnalyzingMeshChanged})
            m_insightConnections.append(connect(m_insight, signal, this, [this] { updateEstimate(); }));
    rebuild();
}

void PrintTab::rebuild()
{
    if (m_content) {
        // Out of sight at once: deleted later, it would show beside the new one until then.
        m_content->hide();
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    // Both belonged to the content just discarded. Without an object they stay null, which is what
    // makes updateEstimate() and rebuildHistory() return early.
    m_history = nullptr;
    m_estimate = nullptr;
    m_layout->addWidget(m_content);
    if (!m_object)
        return;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);

    auto* profile = new QGroupBox(text("Profil d'impression"), m_content);
    auto* form = new QFormLayout(profile);
    // The outer lambda captures by reference and is used only within rebuild(); the slot inside it
    // outlives this call, so it copies the setter and reads m_object at each keystroke.
    auto textField = [&](const QString& title, const QString& placeholder, const QString& value, const char* name,
                         void (Object3D::*setter)(const QString&)) {
        auto* field = new QLineEdit(value, profile);
        field->setPlaceholderText(placeholder);
        field->setObjectName(QString::fromLatin1(name));
        // textEdited comes from the user's typing alone, not from a value set by code.
        connect(field, &QLineEdit::textEdited, this, [this, setter](const QString& typed) {
            if (m_object)
                ObjectFieldBindings::writeText(m_viewModel, *m_object, setter, typed);
        });
        form->addRow(title, field);
        return field;
    };
    textField(text("Imprimante"), text("Nom de l'imprimante"), m_object->printerName(), "inspector.print.printerName",
              &Object3D::setPrinterName);
    textField(text("Matériau"), QStringLiteral("PLA, PETG…"), m_object->material(), "inspector.print.material",
              &Object3D::setMaterial);
    auto* ratio = textField(text("Ratio d'impression"), QStringLiteral("100%"), m_object->printScaleRatio(),
                            "inspector.print.scaleRatio", &Object3D::setPrintScaleRatio);
    ratio->setToolTip(text("Taille imprimée par rapport à la taille de l'objet dans le fichier, ex: 100%, x1.5"));

    auto* quality = new StarRatingView(int(Object3D::highestRating), text("Qualité du rendu"), profile);
    quality->setObjectName(QStringLiteral("inspector.print.quality"));
    quality->setAccessibleName(text("Qualité du rendu"));
    quality->setRating(int(m_object->printQualityRating()));
    connect(quality, &StarRatingView::ratingEdited, this, [this, quality](int rating) {
        if (!m_object)
            return;
        ObjectFieldBindings::writeNumber(m_viewModel, *m_object, &Object3D::setPrintQualityRating, rating);
        // A catalogue change rebuilds the history but not the profile, so the stars are brought up
        // to date here.
        quality->setRating(rating);
    });
    form->addRow(text("Qualité du rendu"), quality);
    column->addWidget(profile);

    m_estimate = new PrintEstimateSections(m_viewModel.printSetup(), {}, m_openSettings, m_content);
    column->addWidget(m_estimate);
    // Needs m_estimate already set, or it would return without giving the new block its inputs.
    updateEstimate();

    m_history = new QGroupBox(text("Historique d'impressions"), m_content);
    // The layout installs itself on the group; rebuildHistory() finds it there and relies on its
    // being a QVBoxLayout.
    new QVBoxLayout(m_history);
    column->addWidget(m_history);
    column->addStretch(1);
    rebuildHistory();
}

void PrintTab::updateEstimate()
{
    if (!m_estimate || !m_object)
        return;
    // Starts from fresh inputs each time, so nothing of an earlier analysis is carried over.
    // Without an insight, the file format is the only value filled in.
    PrintEstimateContent::Inputs inputs;
    if (m_insight) {
        if (const MeshInspection* inspection = m_insight->meshAnalysis())
            inputs.inspection = *inspection;
        inputs.analysisFailed = m_insight->meshAnalysisFailed();
        inputs.isAnalyzing = m_insight->isAnalyzingMesh();
    }
    inputs.format = m_object->fileFormat();
    m_estimate->setInputs(inputs);
}

void PrintTab::rebuildHistory()
{
    if (!m_history || !m_object)
        return;
    auto* layout = static_cast<QVBoxLayout*>(m_history->layout());
    // Taking an item shifts the others down, so index 0 is read until the layout is empty. The
    // item taken belongs to the caller and does not own its widget, hence the two separate
    // deletions.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The records of a deleted object are not read; its history shows as empty.
    const QList<PrintRecord*> records = m_object->isDeleted() ? QList<PrintRecord*>() : m_object->printRecords();
    for (PrintRecord* record : records)
        layout->addWidget(historyRow(record));
    if (records.isEmpty()) {
        auto* none = new QLabel(text("Aucune impression enregistrée"), m_history);
        none->setForegroundRole(QPalette::PlaceholderText);
        none->setObjectName(QStringLiteral("inspector.print.none"));
        layout->addWidget(none);
    }
    auto* add = new QPushButton(Symbols::icon("plus.circle.fill"), text("Ajouter une impression"), m_history);
    add->setObjectName(QStringLiteral("inspector.print.new"));
    connect(add, &QPushButton::clicked, this, [this] { m_viewModel.status().setIsAddingPrint(true); });
    layout->addWidget(add);
}

QWidget* PrintTab::historyRow(PrintRecord* record)
{
    auto* row = new QWidget(m_history);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* button = new QPushButton(row);
    button->setFlat(true);
    button->setObjectName(QStringLiteral("inspector.print.record"));
    button->setToolTip(text("Corriger cette impression"));
    button->setAccessibleName(record->printerName());
    // The arguments go in together, so a filament named "PLA %2" keeps its "%2" instead of having
    // the date put there, as chained calls would do.
    button->setAccessibleDescription(text("%1, %2, qualité %3 sur 5")
                                         .arg(record->filamentName(), shortDate(record->date()),
                                              QString::number(record->qualityRating())));
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(4, 2, 4, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* printer = passive(record->printerName(), button);
    QFont bold = printer->font();
    bold.setBold(true);
    printer->setFont(bold);
    texts->addWidget(printer);
    auto* detail = passive(QStringLiteral("● %1    %2").arg(record->filamentName(), shortDate(record->date())), button);
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(detail);
    inside->addLayout(texts);
    inside->addStretch(1);
    auto* rating = passive(stars(record->qualityRating()), button);
    // A label inside a button ignores its palette's text colour; a style sheet reaches it.
    rating->setStyleSheet(QStringLiteral("color: %1").arg(StatusColor::ratingStar().resolve().name()));
    rating->setObjectName(QStringLiteral("inspector.print.record.stars"));
    inside->addWidget(rating);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. The height is therefore taken from the layout, once all the labels are in.
    button->setMinimumHeight(inside->sizeHint().height());
    // The row can outlast its record until the next rebuildHistory(); the guarded pointer turns
    // such a click into nothing.
    connect(button, &QPushButton::clicked, this, [this, record = QPointer<PrintRecord>(record)] {
        if (record)
            editRecord(record);
    });
    layout->addWidget(button, 1);

    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setIcon(Symbols::icon("xmark.circle.fill"));
    remove->setToolTip(text("Supprimer cette impression"));
    remove->setAccessibleName(text("Supprimer l'impression sur %1").arg(record->printerName()));
    remove->setObjectName(QStringLiteral("inspector.print.delete"));
    connect(remove, &QToolButton::clicked, this, [this, record = QPointer<PrintRecord>(record)] {
        // Nothing is deleted here: the row stays until the history is rebuilt.
        if (record)
            emit printRemovalRequested(record, m_object);
    });
    layout->addWidget(remove);
    return row;
}

void PrintTab::showAddSheet()
{
    // One sheet at a time, since adding and correcting share m_form. m_sheet returns to null by
    // itself when the sheet is destroyed.
    if (!m_object || m_sheet)
        return;
    m_sheet = new PrintRecordSheet(m_viewModel, *m_object, m_form, this);
    // open() returns at once, without waiting for the answer.
    m_sheet->open();
}

void PrintTab::editRecord(PrintRecord* record)
{
    if (!record || m_sheet)
        return;
    // The form is filled after the check for an open sheet, whose typed values would otherwise be
    // overwritten, and before the new sheet is made, which expects them ready.
    m_form.printerName = record->printerName();
    m_form.filamentName = record->filamentName();
    m_form.qualityRating = int(record->qualityRating());
    m_form.date = record->date();
    m_sheet = new PrintRecordSheet(m_viewModel, *record, m_form, this);
    m_sheet->open();
}
