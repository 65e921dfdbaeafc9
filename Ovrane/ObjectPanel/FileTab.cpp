/*
 * Builds the file page of the object panel in steps and keeps its controls in line with the
 * object, the insight and the offered requests. The constructor makes only the header; short
 * timers then call buildNextSections, which adds one group at a time. Edits in the controls go out
 * through the view model or ObjectFieldBindings, and changes of the object return through
 * followEdit. Insight changes are gathered by scheduleInsightRefresh into one refreshInsightParts.
 * Since signals can arrive before a group exists, the refresh methods test each part's pointer and
 * the builders read the current state themselves.
 */
#include "ObjectPanel/FileTab.h"

#include "Catalog/CatalogEdits.h"
#include "Catalog/LibraryViewModel.h"
#include "ImportExport/ImportManager.h"
#include "Insights/ObjectInsight.h"
#include "ModelFiles/ModelConverter.h"
#include "ObjectPanel/MeshAnalysisSections.h"
#include "ObjectPanel/MetadataPanelRequests.h"
#include "ObjectPanel/ObjectNameField.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "Printing/IdentificationSections.h"
#include "Printing/ObjectFieldBindings.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Style/StatusColor.h"
#include "Views/DetailsSection.h"
#include "Views/Symbols.h"
#include "Widgets/ActionButton.h"
#include "Widgets/StarRatingView.h"
#include "Widgets/TagsFieldView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppResources::text;

// The cast is unchecked: it holds as long as DetailsSection lays out its rows with a QFormLayout.
QFormLayout* form(DetailsSection* section) { return static_cast<QFormLayout*>(section->layout()); }

QPushButton* actionButton(const char* symbol, const QString& title, QWidget* parent)
{
    return new ActionButton(Symbols::icon(symbol), title, parent);
}

} // namespace

FileTab::FileTab(Object3D& object, LibraryViewModel& viewModel, ObjectInsight& insight, MetadataPanelRequests& requests,
                 QWidget* parent)
    : QWidget(parent), m_object(&object), m_viewModel(viewModel), m_insight(insight), m_requests(requests)
{
    setObjectName(QStringLiteral("inspector.fileTab"));
    // The tab grows downwards as its sections come: only what a growth uncovers is painted,
    // not the sections already there.
    setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(this);

    // 1. Header: the rename field over the format.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_nameField = new ObjectNameField(object, [this](Object3D& renamed) {
        m_viewModel.snapshot().save(true);
        m_viewModel.background().scheduleReindex(&renamed);
    }, header);
    headerLayout->addWidget(m_nameField);
    QLabel* format = DetailsSection::plainLabel(object.fileFormat().displayName(), header);
    DetailsSection::applyCaptionFont(format);
    DetailsSection::applySecondaryStyle(format);
    headerLayout->addWidget(format);
    layout->addWidget(header);
    // The stretch stays the last item: it keeps the sections at the top, and buildNextSections
    // inserts before it.
    layout->addStretch();

    for (auto signal : {&ObjectInsight::meshAnalysisChanged, &ObjectInsight::isAnalyzingMeshChanged,
                        &ObjectInsight::isMissingChanged, &ObjectInsight::fileLocationChanged})
        connect(&m_insight, signal, this, &FileTab::scheduleInsightRefresh);
    // Taken out of the cloud folder or put in it: the cloud row changes.
    connect(&object, &Record::didChange, this, [this](int property) {
        // The cloud flag can change which row is offered, so it takes the delayed rebuild; another
        // property touches at most one control and is followed at once.
        if (property == int(Object3D::Property::isStoredOnCloud))
            scheduleInsightRefresh();
        else
            followEdit(property);
    });
    // A copy into the cloud folder starting or ending changes the cloud row too.
    connect(&m_viewModel.edits(), &CatalogEdits::cloudCopiesChanged, this, &FileTab::scheduleInsightRefresh);
    connect(&m_requests, &MetadataPanelRequests::changed, this, &FileTab::followRequests);
    refreshInsightParts();
    scheduleNextSections();
}

// Each timer builds one group and sets the next until buildNextSections returns false. The tab is
// the timer's context, so nothing fires once the tab is destroyed.
void FileTab::scheduleNextSections()
{
    // A timer, like the panel's own: the sections just added are laid out and painted in the
    // turn between, so no turn pays for the whole tab's first build, layout and paint.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
        if (buildNextSections())
            scheduleNextSections();
    });
}

// Builds the group m_nextSections names, moves it one on, and returns whether another is left:
// true after file, geometry, editors and actions, false after identification. A later call finds
// done and builds nothing. The order of the groups is their order on screen, since each goes in
// below the ones before it.
bool FileTab::buildNextSections()
{
    if (m_nextSections == SectionGroup::done || !m_object)
        return false;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Before the closing stretch, filled before it is shown: a widget shown on its own in a
    // window under the pointer asks the display server where the pointer is, one round trip
    // each, while its children shown with it ask nothing.
    const auto add = [layout](QWidget* part) {
        // With header and stretch the layout counts 2, so the first group goes to index 1; the
        // stretch moves to 2, and the next group goes there.
        layout->insertWidget(layout->count() - 1, part);
        part->show();
    };
    switch (m_nextSections) {
    case SectionGroup::file:
        // 2. "Fichier".
        add(buildFileSection());
        // The insight may have changed while this row did not exist, and refreshInsightParts skips
        // a row not built, so its present state is read here.
        m_missingRows->setVisible(m_insight.isMissing());
        m_nextSections = SectionGroup::geometry;
        break;
    case SectionGroup::geometry:
        // 3-5. Geometry.
        m_geometry = new MeshAnalysisSections(m_object->fileFormat(), this);
        // Filled before add shows it, so it does not appear empty first.
        refreshGeometry();
        add(m_geometry);
        m_nextSections = SectionGroup::editors;
        break;
    case SectionGroup::editors: {
        // 6-7, together.
        auto* editors = new QWidget(this);
        auto* editorsLayout = new QVBoxLayout(editors);
        editorsLayout->setContentsMargins(0, 0, 0, 0);
        editorsLayout->addWidget(buildTagsSection());
        editorsLayout->addWidget(buildCommentsSection());
        add(editors);
        m_nextSections = SectionGroup::actions;
        break;
    }
    case SectionGroup::actions:
        // 8.
        add(buildActionsSection());
        refreshCloudRow();
        m_nextSections = SectionGroup::identification;
        break;
    case SectionGroup::identification: {
        // 9-10.
        auto* sections = new IdentificationSections(m_viewModel, this);
        sections->setObject(m_object);
        add(sections);
        m_nextSections = SectionGroup::done;
        break;
    }
    case SectionGroup::done:
        break;
    }
    return m_nextSections != SectionGroup::done;
}

// Builds what is left within this call instead of over several timers. The loop body is empty
// because the condition does the work, and the false that ends it comes after the last group is
// in. A timer still pending then finds done and sets no other.
void FileTab::finishBuilding()
{
    while (buildNextSections()) {
    }
    if (m_geometry)
        m_geometry->finishUpdating();
}

// Collects the titles in layout order, going down into plain containers such as the one around
// tags and comments, but not into a group box. Empty titles, hidden widgets and the stretch, which
// has no widget, are passed over.
QStringList FileTab::sectionTitles() const
{
    QStringList titles;
    auto collect = [&titles](QLayout* layout, auto& self) -> void {
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            // isHidden asks about the widget's own state, so titles are still listed while the tab
            // or its window is not on screen; isVisible would be false then.
            if (!widget || widget->isHidden())
                continue;
            if (auto* section = qobject_cast<QGroupBox*>(widget)) {
                if (!section->title().isEmpty())
                    titles.append(section->title());
            } else if (widget->layout()) {
                self(widget->layout(), self);
            }
        }
    };
    collect(layout(), collect);
    return titles;
}

// The warning and the repair button are built whether or not the file is missing, in one container
// that is shown or hidden as the insight says. The two file dates are optional and get a row only
// when known.
QWidget* FileTab::buildFileSection()
{
    Object3D& object = *m_object;
    auto* section = new DetailsSection(text("Fichier"), this);
    section->setObjectName(QStringLiteral("inspector.file"));
    m_missingRows = new QWidget(section);
    auto* missing = new QVBoxLayout(m_missingRows);
    missing->setContentsMargins(0, 0, 0, 0);
    QLabel* warning = section->plainLabel(text("Fichier introuvable"), m_missingRows);
    warning->setObjectName(QStringLiteral("inspector.missing"));
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, StatusColor(StatusRole::warning).resolve());
    warning->setPalette(palette);
    missing->addWidget(warning);
    auto* repair = new QPushButton(Symbols::icon("arrow.triangle.2.circlepath"), text("Réparer l'emplacement…"),
                                   m_missingRows);
    repair->setObjectName(QStringLiteral("inspector.repair"));
    repair->setDefault(true);
    repair->setEnabled(m_requests.offers(MetadataPanelRequests::repair));
    connect(repair, &QPushButton::clicked, this, [this] {
        // Tested again at the click, since the button's state follows the requests only when they
        // signal a change.
        if (m_object && m_requests.offers(MetadataPanelRequests::repair))
            emit m_requests.repairRequested(m_object);
    });
    m_repairButton = repair;
    missing->addWidget(repair);
    form(section)->addRow(m_missingRows);

    using namespace ObjectPanelFormatting;
    section->addValueRow(text("Format"), object.fileFormat().displayName());
    section->addValueRow(text("Taille"), byteCountText(object.fileSize()));
    section->addValueRow(text("Ajouté le"), dateText(object.creationDate()));
    if (const auto created = object.fileCreationDate())
        section->addValueRow(text("Créé le"), dateText(*created));
    if (const auto modified = object.fileModificationDate())
        section->addValueRow(text("Modifié le"), dateText(*modified));

    form(section)->addRow(DetailsSection::plainLabel(text("Note"), section), makeRatingEditor(section));
    return section;
}

QWidget* FileTab::makeRatingEditor(QWidget* section)
{
    auto* stars = new StarRatingView(int(Object3D::highestRating), text("Note"), section);
    stars->setObjectName(QStringLiteral("inspector.rating"));
    stars->setAccessibleName(text("Note"));
    stars->setRating(int(m_object->rating()));
    connect(stars, &StarRatingView::ratingEdited, this, [this, stars](int rating) {
        if (!m_object)
            return;
        // The stars are set before the edit goes out; when the object reports the change,
        // followEdit sets the same number again.
        stars->setRating(rating);
        // As the menus' rating: one step of the catalogue's undo ("Noter").
        m_viewModel.edits().setRating(rating, {m_object.data()});
    });
    m_ratingEditor = stars;
    return stars;
}

QWidget* FileTab::makeTagsEditor(QWidget* section)
{
    auto* field = new TagsFieldView(section);
    field->setObjectName(QStringLiteral("inspector.tags"));
    field->setTags(m_object->tags());
    field->setSuggestions(m_viewModel.snapshot().allTagNames());
    connect(field, &TagsFieldView::tagsEdited, this, [this](const QStringList& tags) {
        if (m_object)
            ObjectFieldBindings::writeTags(m_viewModel, *m_object, tags);
    });
    m_tagsEditor = field;
    return field;
}

// Brings a change made elsewhere, such as an undo or a menu, into the control already on screen. A
// property with no control here falls to default, and a control not built yet is skipped because
// its builder reads the object later.
void FileTab::followEdit(int property)
{
    if (!m_object)
        return;
    switch (Object3D::Property(property)) {
    case Object3D::Property::isFavorite:
        if (m_favourite && m_favourite->isChecked() != m_object->isFavorite()) {
            // setChecked emits toggled, whose handler would write the value just read back to the
            // object as a new edit.
            const QSignalBlocker quiet(m_favourite);
            m_favourite->setChecked(m_object->isFavorite());
        }
        break;
    case Object3D::Property::notes:
        // Not while the user types in it: the text being typed is the newer one.
        if (m_notes && !m_notes->hasFocus() && m_notes->toPlainText() != m_object->notes()) {
            // The blocker keeps textChanged from writing the notes back. setPlainText also throws
            // away the cursor position and the editor's own undo history, which is why equal text
            // is left alone.
            const QSignalBlocker quiet(m_notes);
            m_notes->setPlainText(m_object->notes());
        }
        break;
    case Object3D::Property::rating:
        if (m_ratingEditor)
            m_ratingEditor->setRating(int(m_object->rating()));
        break;
    case Object3D::Property::tags:
        if (m_tagsEditor)
            m_tagsEditor->setTags(m_object->tags());
        break;
    default:
        break;
    }
}

QWidget* FileTab::buildTagsSection()
{
    auto* section = new DetailsSection(text("Tags"), this);
    form(section)->addRow(makeTagsEditor(section));
    return section;
}

QWidget* FileTab::buildCommentsSection()
{
    auto* section = new DetailsSection(text("Commentaires"), this);
    auto* notes = new QPlainTextEdit(section);
    notes->setObjectName(QStringLiteral("inspector.notes"));
    notes->setAccessibleName(text("Commentaires"));
    notes->setMinimumHeight(80);
    notes->setPlainText(m_object->notes());
    m_notes = notes;
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] {
        // textChanged also comes for changes that leave the text the same, such as formatting;
        // those must not become an edit.
        if (!m_object || notes->toPlainText() == m_object->notes())
            return;
        ObjectFieldBindings::writeText(m_viewModel, *m_object, &Object3D::setNotes, notes->toPlainText());
    });
    form(section)->addRow(notes);
    auto* favourite = new QCheckBox(text("Favori"), section);
    favourite->setObjectName(QStringLiteral("inspector.favorite"));
    favourite->setChecked(m_object->isFavorite());
    m_favourite = favourite;
    connect(favourite, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_object)
            return;
        ObjectFieldBindings::writeFlag(m_viewModel, *m_object, &Object3D::setIsFavorite, on);
    });
    form(section)->addRow(favourite);
    return section;
}

QWidget* FileTab::buildActionsSection()
{
    auto* section = new DetailsSection(text("Actions"), this);
    section->setObjectName(QStringLiteral("inspector.actions"));
    QPushButton* reveal = actionButton("folder", text("Afficher dans le gestionnaire de fichiers"), section);
    reveal->setObjectName(QStringLiteral("inspector.reveal"));
    connect(reveal, &QPushButton::clicked, this, &FileTab::revealInFileManager);
    form(section)->addRow(reveal);

    auto libraryMenu = [this, section](const char* symbol, const QString& title, const char* name,
                                       const QList<Library*>& libraries, bool adding) {
        auto* button = new QToolButton(section);
        button->setObjectName(QLatin1String(name));
        button->setIcon(Symbols::icon(symbol));
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (Library* library : libraries) {
            // The menu is filled once, so an entry can outlast its library; the guarded pointer is
            // null then and the entry does nothing.
            QPointer<Library> target(library);
            menu->addAction(library->name(), this, [this, target, adding] {
                if (m_object && target)
                    changeMembership(*target, adding);
            });
        }
        button->setMenu(menu);
        form(section)->addRow(button);
    };
    if (!m_viewModel.snapshot().libraries().isEmpty())
        libraryMenu("folder.badge.plus", text("Ajouter à…"), "inspector.addToLibrary", m_viewModel.snapshot().libraries(), true);
    // The list holds this one object, so the libraries found are those it is in; with none there
    // is no remove button.
    const QList<Library*> common = m_viewModel.edits().commonLibraries({m_object.data()});
    if (!common.isEmpty())
        libraryMenu("folder.badge.minus", text("Retirer de…"), "inspector.removeFromLibrary", common, false);

    QPushButton* slicer = actionButton("arrow.up.forward.app", m_requests.slicerTitle(), section);
    slicer->setObjectName(QStringLiteral("inspector.slicer"));
    slicer->setEnabled(m_requests.offers(MetadataPanelRequests::slicer));
    connect(slicer, &QPushButton::clicked, this, [this] {
        if (m_object && m_requests.offers(MetadataPanelRequests::slicer))
            emit m_requests.slicerRequested({m_object.data()});
    });
    m_slicerButton = slicer;
    form(section)->addRow(slicer);

    // Made empty here: what it holds depends on the insight as well as the object, and is decided
    // in refreshCloudRow.
    m_cloudRow = new QWidget(section);
    m_cloudRow->setObjectName(QStringLiteral("inspector.cloudRow"));
    new QVBoxLayout(m_cloudRow);
    m_cloudRow->layout()->setContentsMargins(0, 0, 0, 0);
    form(section)->addRow(m_cloudRow);

    // Without a format to convert to there is no button, and m_conversions is left unset for
    // followRequests to skip.
    const std::vector<ModelFileFormat> formats = ModelConverter::exportFormats(m_object->fileFormat());
    if (!formats.empty()) {
        auto* convert = new QToolButton(section);
        convert->setObjectName(QStringLiteral("inspector.convert"));
        convert->setIcon(Symbols::icon("arrow.triangle.2.circlepath"));
        convert->setText(text("Convertir vers…"));
        convert->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        convert->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(convert);
        for (ModelFileFormat format : formats) {
            QAction* action = menu->addAction(format.displayName(), this, [this, format] {
                if (m_object && m_requests.offers(MetadataPanelRequests::conversion))
                    emit m_requests.conversionRequested(m_object, format);
            });
            action->setEnabled(m_requests.offers(MetadataPanelRequests::conversion));
        }
        convert->setMenu(menu);
        m_conversions = menu;
        form(section)->addRow(convert);
    }
    return section;
}

// A selection sets several of the insight's properties in one go (analysing, located…): the
// sections are rebuilt once for all of them, in the next turn, not in the selection's own.
void FileTab::scheduleInsightRefresh()
{
    // Three signals in one turn set one timer: the first raises the flag, the other two return
    // here.
    if (m_insightRefreshPending)
        return;
    m_insightRefreshPending = true;
    // A timer rather than a queued call: the turn that delivers the change (an analysis handed
    // over, its own repaint) and the rebuild then do not add up.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
        // flushInsightChanges may have done the work and lowered the flag while this timer was
        // pending. If a new change then sets a second timer, whichever fires first refreshes and
        // the other stops here.
        if (!m_insightRefreshPending)
            return;
        m_insightRefreshPending = false;
        refreshInsightParts();
    });
}

// Does the waiting refresh now instead of on the timer, so the parts already built are current
// when this returns.
void FileTab::flushInsightChanges()
{
    m_insightRefreshPending = false;
    refreshInsightParts();
    if (m_geometry)
        m_geometry->finishUpdating();
}

void FileTab::refreshInsightParts()
{
    if (!m_object)
        return;
    if (m_missingRows)
        m_missingRows->setVisible(m_insight.isMissing());
    refreshGeometry();
    refreshCloudRow();
}

void FileTab::refreshGeometry()
{
    if (m_geometry) // else made later, from the insight as it is then
        m_geometry->setAnalysis(m_insight.meshAnalysis(), m_insight.isAnalyzingMesh());
}

// Decides what the row offers, and rebuilds its content only if that differs from the last time.
// m_object is used here without a test: refreshInsightParts and buildNextSections have both tested
// it before calling.
void FileTab::refreshCloudRow()
{
    if (!m_cloudRow)
        return; // built later, from the object as it is then
    // The first condition that holds wins: an object flagged as stored in the cloud gets remove,
    // whatever the location. Unflagged, a file located in the cloud folder is alreadyThere, one
    // located elsewhere is copy, and one with no location yet is none.
    const CloudRow kind = m_object->isStoredOnCloud()                            ? CloudRow::remove
                          : m_insight.fileLocation() == FileLocationKind::cloud ? CloudRow::alreadyThere
                          : m_insight.fileLocation()                            ? CloudRow::copy
                                                                                : CloudRow::none;
    // Offered once the file is located elsewhere (before that, it may turn out to be in the
    // folder already); not for a file that cannot be reached, nor twice at once.
    const bool copying = kind == CloudRow::copy && m_viewModel.edits().isCopyingToCloudFolder(m_object);
    // Needs the copy button to exist, so both calls sit under CloudRow::copy. A missing file
    // disables the button, and so does a copy under way, which also changes its text.
    const auto updateCopy = [this, copying] {
        m_copyButton->setText(copying ? text("Copie dans le dossier cloud…") : text("Copier dans le dossier cloud"));
        m_copyButton->setEnabled(!copying && !m_insight.isMissing());
    };
    // The row's button stays as long as the row offers the same thing: each change of the
    // insight comes here, most of them changing nothing in it.
    if (kind == m_cloudRowKind) {
        if (kind == CloudRow::copy)
            updateCopy();
        return;
    }
    m_cloudRowKind = kind;
    QLayout* cloud = m_cloudRow->layout();
    // takeAt gives up ownership of the item and returns null once the layout is empty, which ends
    // the loop. Deleting the item does not delete its widget, so both are deleted. After this
    // m_copyButton is not used again until the copy case has made a new one.
    while (QLayoutItem* item = cloud->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (kind) {
    case CloudRow::remove: {
        QPushButton* remove = actionButton("icloud.slash", text("Retirer du dossier cloud…"), m_cloudRow);
        remove->setObjectName(QStringLiteral("inspector.removeFromCloud"));
        QPalette palette = remove->palette();
        palette.setColor(QPalette::ButtonText, StatusColor(StatusRole::error).resolve());
        remove->setPalette(palette);
        // The click only passes the request on as a signal; the row changes later, when the
        // object's cloud flag does.
        connect(remove, &QPushButton::clicked, this, &FileTab::cloudRemovalRequested);
        cloud->addWidget(remove);
        break;
    }
    case CloudRow::alreadyThere: {
        auto* already = new DetailsSection(QString(), m_cloudRow);
        already->setFlat(true);
        already->setObjectName(QStringLiteral("inspector.alreadyInCloud"));
        already->addBadgeRow("icloud.fill", text("Déjà dans le dossier cloud"));
        cloud->addWidget(already);
        break;
    }
    case CloudRow::copy:
        m_copyButton = actionButton("icloud.and.arrow.up", QString(), m_cloudRow);
        m_copyButton->setObjectName(QStringLiteral("inspector.copyToCloud"));
        m_copyButton->setToolTip(
            text("Une copie du fichier est enregistrée dans le dossier cloud ; le fichier d'origine reste à sa place."));
        updateCopy();
        connect(m_copyButton, &QPushButton::clicked, this, [this] {
            if (m_object)
                m_viewModel.edits().copyToCloudFolder(m_object);
        });
        cloud->addWidget(m_copyButton);
        break;
    // Both leave the layout empty, so the row is hidden below and takes no place in the form.
    case CloudRow::unset:
    case CloudRow::none:
        break;
    }
    // A widget added to a parent already on screen is not shown with it at once, so each is shown
    // here.
    for (int i = 0; i < cloud->count(); ++i)
        cloud->itemAt(i)->widget()->show();
    m_cloudRow->setVisible(cloud->count() > 0);
}

// Brings the buttons up to what the requests now offer, and the slicer's title with them. Parts
// not built yet are skipped: their builders ask the requests for themselves.
void FileTab::followRequests()
{
    if (m_repairButton)
        m_repairButton->setEnabled(m_requests.offers(MetadataPanelRequests::repair));
    if (m_slicerButton) {
        m_slicerButton->setText(m_requests.slicerTitle());
        m_slicerButton->setEnabled(m_requests.offers(MetadataPanelRequests::slicer));
    }
    if (m_conversions)
        for (QAction* action : m_conversions->actions())
            action->setEnabled(m_requests.offers(MetadataPanelRequests::conversion));
}

// Expects m_object to be set: the menu entries that call it test it, along with the library,
// first.
void FileTab::changeMembership(Library& library, bool adding)
{
    // The catalogue's edits, each a step of its undo, as from the menus and the sidebar.
    if (adding)
        m_viewModel.edits().addObjects({m_object.data()}, &library);
    else
        m_viewModel.edits().removeObjects({m_object.data()}, &library);
}

void FileTab::revealInFileManager()
{
    if (!m_object)
        return;
    const auto revealed = ImportManager::revealInFileManager(*m_object, m_viewModel.deviceFiles());
    // A failure is handed to the status as its last error, which ErrorAlert shows over a window it
    // is attached to; nothing is shown from here.
    if (!revealed)
        m_viewModel.status().setLastError(revealed.error());
}
