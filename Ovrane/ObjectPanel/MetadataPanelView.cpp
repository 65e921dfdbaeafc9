/*
 * Keeps a stack of pages (a message for no selection, a count for several objects, the tabbed page
 * for one) in step with the catalogue selection. Both selection signals lead to refresh(), which
 * picks the page; a new object goes through showObject(), which commits the typed name, updates
 * the tab bar, schedules the content and starts the file and mesh work. buildPendingContent() runs
 * from the timer or as soon as tabContent() is called, and rebuildContent() makes the widget for
 * shownTab(). A typed name has to be committed while m_content still points to the file tab that
 * holds it.
 */
#include "ObjectPanel/MetadataPanelView.h"

#include "Catalog/CatalogEdits.h"
#include "Catalog/LibraryViewModel.h"
#include "Insights/ObjectInsightsStore.h"
#include "ObjectPanel/FileTab.h"
#include "ObjectPanel/FormatDetailsView.h"
#include "ObjectPanel/MetadataPanelRequests.h"
#include "ObjectPanel/ObjectNameField.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "ObjectPanel/PanelWarmUp.h"
#include "ObjectPanel/SourceTab.h"
#include "ObjectPanel/ThreeMFDetailsView.h"
#include "Preview/PaneMessageView.h"
#include "Printing/PrintTab.h"
#include "Resources/AppResources.h"
#include "Services/ObjectAnalysisService.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Views/Symbols.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppResources::text;

} // namespace

// Written as exclusions, so a format added to ModelFileFormat gets a details tab without a change
// here: it then shows the "doc" symbol of tabInfo() and the general FormatDetailsView until it has
// cases of its own.
bool MetadataPanelView::hasDetails(ModelFileFormat format)
{
    return format != ModelFileFormat::fbx && format != ModelFileFormat::abc && format != ModelFileFormat::other;
}

// The fixed tabs return from the first switch; details falls through to the choice by format. The
// symbols are string literals, so the pointer kept in TabInfo stays valid after the call. The
// identifiers become object names and do not go through text(), unlike the labels.
MetadataPanelView::TabInfo MetadataPanelView::tabInfo(Tab tab, ModelFileFormat format)
{
    switch (tab) {
    case Tab::file:
        return {"doc", text("Fichier"), QStringLiteral("inspector.tab.file")};
    case Tab::source:
        return {"link", text("Source"), QStringLiteral("inspector.tab.source")};
    case Tab::print:
        return {"printer", text("Impression"), QStringLiteral("inspector.tab.print")};
    case Tab::details:
        break;
    }
    const char* symbol = "doc";
    switch (format) {
    case ModelFileFormat::usdz: symbol = "arkit"; break;
    case ModelFileFormat::stl: symbol = "triangle"; break;
    case ModelFileFormat::obj: symbol = "square.grid.3x3"; break;
    case ModelFileFormat::ply: symbol = "circle.grid.3x3"; break;
    case ModelFileFormat::dae: symbol = "point.3.connected.trianglepath.dotted"; break;
    case ModelFileFormat::gltf:
    case ModelFileFormat::glb: symbol = "cube.transparent"; break;
    case ModelFileFormat::threeMF: symbol = "shippingbox"; break;
    default: break;
    }
    return {symbol, format.displayName(), QStringLiteral("inspector.tab.") + format.rawValue()};
}

// Members are initialised in declaration order, whatever the order written here: m_objectPage has
// to stay declared before m_tabBar and m_scroll, which take it as parent, and m_warmUp after the
// widgets, since it is handed the panel itself.
MetadataPanelView::MetadataPanelView(LibraryViewModel& viewModel, ObjectAnalysisService& analysis, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_analysis(analysis), m_requests(new MetadataPanelRequests(this)),
      m_stack(new QStackedLayout(this)), m_empty(new PaneMessageView(this)), m_objectPage(new QWidget(this)),
      m_tabBar(new QWidget(m_objectPage)), m_tabGroup(new QButtonGroup(this)), m_scroll(new QScrollArea(m_objectPage)),
      m_warmUp(new PanelWarmUp(*this))
{
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    m_empty->setMessage("info.circle", text("Aucune sélection"),
                        text("Choisissez un objet pour afficher et modifier ses informations."));
    m_stack->addWidget(m_empty);

    m_objectPage->setObjectName(QStringLiteral("inspector"));
    auto* page = new QVBoxLayout(m_objectPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_tabBar->setObjectName(QStringLiteral("inspector.tabs"));
    auto* bar = new QHBoxLayout(m_tabBar);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->setSpacing(0);
    page->addWidget(m_tabBar, 0, Qt::AlignHCenter);
    auto* divider = new QFrame(m_objectPage);
    divider->setFrameShape(QFrame::HLine);
    page->addWidget(divider);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(m_scroll, 1);
    m_stack->addWidget(m_objectPage);
    m_warmUp->addPage(*m_objectPage);
    m_tabGroup->setExclusive(true);
    // idClicked reports clicks, not setChecked(), so rebuildTabBar() can check a button without
    // coming back here. The id is the Tab value given to addButton().
    connect(m_tabGroup, &QButtonGroup::idClicked, this, [this](int id) { setSelectedTab(static_cast<Tab>(id)); });

    connect(&m_viewModel.edits(), &CatalogEdits::duplicateStorageNoticeDue, this, [this](Object3D* object) {
        showDuplicateStorageNotice(object ? object->name() : QString());
    });
    // One change of selection may raise both signals. The second refresh costs little for a single
    // object, because showObject() returns early when that object is already shown.
    connect(&m_viewModel.selection(), &CatalogSelection::selectedObjectChanged, this, &MetadataPanelView::refresh);
    connect(&m_viewModel.selection(), &CatalogSelection::selectedObjectIDsChanged, this, &MetadataPanelView::refresh);
    // The signals tell of later changes; this call takes up the selection that exists already.
    refresh();
}

// The analysis service is held by reference and is not owned by the panel, so the work asked for
// the last object is cancelled here.
MetadataPanelView::~MetadataPanelView() { m_selectionTask.cancel(); }

void MetadataPanelView::setSelectedTab(Tab tab)
{
    // Compared with the chosen tab, not the shown one. With details chosen and an fbx object
    // shown, the file tab is on screen; clicking its button still gets past this test and replaces
    // the remembered choice.
    if (m_selectedTab == tab)
        return;
    commitPendingEdits();
    m_selectedTab = tab;
    if (m_state == State::object) {
        rebuildTabBar();
        rebuildContent();
    }
}

MetadataPanelView::Tab MetadataPanelView::shownTab() const
{
    // m_selectedTab is left untouched: the fallback is worked out at each call, which is how the
    // details choice survives an object without that tab.
    if (m_selectedTab == Tab::details && (!m_object || !hasDetails(m_object->fileFormat())))
        return Tab::file;
    return m_selectedTab;
}

QList<QToolButton*> MetadataPanelView::tabButtons() const
{
    QList<QToolButton*> buttons;
    for (QAbstractButton* button : m_tabGroup->buttons())
        buttons.append(static_cast<QToolButton*>(button));
    // The ids are the Tab values, so sorting by id gives file, source, print, details. The cast
    // above holds because rebuildTabBar() puts nothing but QToolButton in the group.
    std::sort(buttons.begin(), buttons.end(),
              [this](QToolButton* a, QToolButton* b) { return m_tabGroup->id(a) < m_tabGroup->id(b); });
    return buttons;
}

QWidget* MetadataPanelView::tabContent() const
{
    // Const for callers, yet it may build: a pending content is made now, and a file tab completes
    // its remaining parts, so the caller never gets the previous object's widget while the new one
    // is due.
    const_cast<MetadataPanelView*>(this)->buildPendingContent();
    if (auto* tab = qobject_cast<FileTab*>(m_content))
        tab->finishBuilding();
    return m_content;
}

FileTab* MetadataPanelView::fileTab() const { return qobject_cast<FileTab*>(tabContent()); }

void MetadataPanelView::refresh()
{
    // Tested before selectedObject(), so two or more ids show the count whatever that returns.
    // m_object and its content are kept meanwhile: going back to the same object finds them ready.
    if (m_viewModel.selection().selectedObjectIDs().size() >= 2) {
        commitPendingEdits();
        m_state = State::batch;
        // The count is written into the message when it is made, so going from 2 to 3 selected
        // objects replaces the whole page.
        if (m_batch) {
            m_stack->removeWidget(m_batch);
            m_batch->deleteLater();
        }
        auto* batch = new PaneMessageView(this);
        batch->setMessage("square.stack.3d.up",
                          text("%1 objets sélectionnés").arg(m_viewModel.selection().selectedObjectIDs().size()), QString());
        m_batch = batch;
        m_stack->addWidget(m_batch);
        m_stack->setCurrentWidget(m_batch);
        return;
    }
    Object3D* object = m_viewModel.selection().selectedObject();
    if (!object) {
        commitPendingEdits();
        m_state = State::empty;
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_state = State::object;
    // The page shown after its tab bar is made: shown with the page, the new buttons cost no
    // round trip of their own.
    showObject(*object);
    m_stack->setCurrentWidget(m_objectPage);
}

void MetadataPanelView::showObject(Object3D& object)
{
    const PersistentIdentifier identifier = object.persistentModelID();
    // Nothing is redone when the same object is refreshed and its content exists or is on its way,
    // so a half-typed name is not committed by a mere refresh.
    if (m_objectID == identifier && m_object == &object && (m_content || m_contentPending))
        return;
    // Has to come before the content changes: the file tab still on screen belongs to the previous
    // object, and its name field stores the draft under that owner.
    commitPendingEdits();
    m_object = &object;
    m_objectID = identifier;
    rebuildTabBar();
    scheduleContent();

    // The selection task: one per shown object, the previous one cancelled.
    m_selectionTask.cancel();
    // A fresh source for the new object, so that the cancellation above reaches the previous
    // request and not the one started below.
    m_selectionTask = CancellationSource();
    m_analysis.locateFileIfNeeded(object);
    m_analysis.ensureMeshAnalysis(object, m_selectionTask);
}

void MetadataPanelView::rebuildTabBar()
{
    const ModelFileFormat format = m_object->fileFormat();
    QList<Tab> tabs{Tab::file, Tab::source, Tab::print};
    if (hasDetails(format))
        tabs.append(Tab::details);
    // From stl to fbx the tabs go from 4 to 3; from stl to obj they stay 4, but the details button
    // needs another symbol and label, hence the test on the format. With an unchanged format the
    // buttons are kept, which matters on a tab click: this then runs inside the clicked button's
    // own signal, and deleting it there would pull it from under its caller.
    if (m_barFormat != format || m_tabGroup->buttons().size() != tabs.size()) {
        // The bar is hidden while its buttons are made, then shown with them at once: a button
        // shown on its own in a window under the pointer asks the display server where the
        // pointer is, one round trip each.
        const bool shown = m_tabBar->isVisible();
        // While the page is not on screen, as during construction, the bar is not visible: it is
        // neither hidden nor shown here, and the buttons appear with the page.
        if (shown)
            m_tabBar->hide();
        // buttons() returns a list of its own, so removing from the group does not disturb the
        // loop. Deleting at once, not later, also takes the button out of the layout before the
        // new ones are added.
        for (QAbstractButton* button : m_tabGroup->buttons()) {
            m_tabGroup->removeButton(button);
            delete button;
        }
        for (Tab tab : tabs) {
            const TabInfo info = tabInfo(tab, format);
            auto* button = new QToolButton(m_tabBar);
            button->setObjectName(info.identifier);
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setToolTip(info.label);
            button->setAccessibleName(info.label);
            const QIcon icon = Symbols::icon(info.symbol);
            button->setIcon(icon);
            // An icon with no available size would leave a blank button, so the label is written
            // out instead.
            if (icon.availableSizes().isEmpty())
                button->setText(info.label);
            m_tabGroup->addButton(button, int(tab));
            m_tabBar->layout()->addWidget(button);
        }
        if (shown)
            m_tabBar->show();
        m_barFormat = format;
    }
    // shownTab(), not the chosen tab: a details choice has no button for a format without details,
    // and the file button is checked then.
    if (QAbstractButton* button = m_tabGroup->button(int(shownTab())))
        button->setChecked(true);
}

void MetadataPanelView::scheduleContent()
{
    // One build serves several quick selections: if B is selected before the timer set for A
    // fires, no second timer starts, and the build reads m_object when it runs, so it makes B's
    // content.
    if (m_contentPending)
        return;
    m_contentPending = true;
    // A timer, not a queued call: the selection's repaint and the new content's build then fall
    // in different turns of the event loop instead of adding up in one. The previous object's
    // content stays until then (a frame at most), rather than a blank column.
    QTimer::singleShot(1, Qt::PreciseTimer, this, &MetadataPanelView::buildPendingContent);
}

void MetadataPanelView::buildPendingContent()
{
    // The timer is not stopped when the content is built earlier, by tabContent() or a tab change;
    // it finds the flag cleared and does nothing.
    if (!m_contentPending)
        return;
    m_contentPending = false;
    if (m_state == State::object && m_object)
        rebuildContent();
    else
        m_objectID.reset(); // left before its content was built: built when shown again
}

// Needs m_object to be set, as it is dereferenced without a test. Clearing the flag first makes a
// build started by a tab change count as the pending one, so the timer does not build the same
// content twice.
void MetadataPanelView::rebuildContent()
{
    m_contentPending = false;
    Object3D& object = *m_object;
    QWidget* content = nullptr;
    switch (shownTab()) {
    case Tab::file:
    {
        auto* tab = new FileTab(object, m_viewModel, *m_analysis.insights().insight(object), *m_requests);
        connect(tab, &FileTab::cloudRemovalRequested, this, &MetadataPanelView::confirmCloudRemoval);
        content = tab;
        break;
    }
    case Tab::source:
        content = new SourceTab(object, m_viewModel);
        break;
    case Tab::print: {
        // "Décrire une imprimante ou une bobine…" is offered when the application answers it.
        std::function<void()> openSettings;
        // Read once per build: when the request is not offered, the print tab receives an empty
        // function, and an offer made later reaches it at its next build.
        if (m_requests->offers(MetadataPanelRequests::printingSettings))
            openSettings = [requests = m_requests] { emit requests->printingSettingsRequested(); };
        auto* tab = new PrintTab(m_viewModel, std::move(openSettings));
        tab->setObject(&object);
        // Deleting a record is confirmed here.
        connect(tab, &PrintTab::printRemovalRequested, this, [this](PrintRecord* record, Object3D*) {
            if (record)
                confirmPrintDeletion(*record);
        });
        content = tab;
        break;
    }
    // shownTab() has already turned away formats without details, so the last branch receives
    // usdz, obj, ply, dae, gltf and glb.
    case Tab::details:
        if (object.fileFormat() == ModelFileFormat::stl)
            content = new STLDetailsView(object, m_analysis);
        else if (object.fileFormat() == ModelFileFormat::threeMF)
            content = new ThreeMFDetailsView(object, m_analysis);
        else
            content = new FormatDetailsView(object, m_analysis);
        break;
    }
    // The details views lay out (and scroll) their own content.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // The column's width wins over the content's wish: long texts wrap or elide.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // setWidget() deletes the widget it replaces on the spot. The old content was taken out above
    // so that it goes through deleteLater() instead, which lets a handler of its own that is still
    // running finish.
    m_scroll->setWidget(content);
    m_content = content;
}

void MetadataPanelView::commitPendingEdits()
{
    // The cast gives null for the other tabs and before the first content, so this can be called
    // from any state. A name field in which nothing was typed ignores the commit.
    if (auto* tab = qobject_cast<FileTab*>(m_content))
        tab->nameField()->commit();
}

void MetadataPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once on screen, the idle turns that follow prepare what the first object's tabs paint.
    m_warmUp->start();
}

void MetadataPanelView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as a minimised window, and leaves the
    // draft open; a hide made by the application commits it.
    if (!event->spontaneous())
        commitPendingEdits();
}

void MetadataPanelView::confirmCloudRemoval()
{
    // One dialog at a time: WA_DeleteOnClose destroys it on closing, the QPointer turns null, and
    // the next request can open another.
    if (!m_object || m_cloudDialog)
        return;
    // open() returns at once and the answer comes later, when another object may be shown. The
    // handler keeps this pointer, not m_object, so it acts on the object named in the question, or
    // does nothing if that object is gone.
    QPointer<Object3D> object = m_object;
    auto* dialog = new QMessageBox(QMessageBox::NoIcon, text("Retirer « %1 » du dossier cloud ?").arg(object->name()),
                                   text("Retirer « %1 » du dossier cloud ?").arg(object->name()), QMessageBox::NoButton,
                                   this);
    dialog->setObjectName(QStringLiteral("inspector.cloudRemovalDialog"));
    dialog->setInformativeText(text("La copie enregistrée dans le dossier cloud sera placée dans la Corbeille. L'objet "
                                    "reste au catalogue, rattaché à son fichier d'origine."));
    QPushButton* remove = dialog->addButton(text("Retirer du dossier cloud"), QMessageBox::AcceptRole);
    dialog->addButton(text("Annuler"), QMessageBox::RejectRole);
    dialog->setDefaultButton(remove);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, remove, object](QAbstractButton* clicked) {
        if (clicked == remove && object)
            m_viewModel.edits().restoreToOriginalLocation(object);
    });
    m_cloudDialog = dialog;
    dialog->open();
}

// The name is filled in after text() has returned, so text() receives the same literal for every
// object.
QString MetadataPanelView::duplicateStorageMessage(const QString& objectName)
{
    // No-break spaces inside the guillemets: a line never ends on an opening one.
    return text("Une copie de «\u00a0%1\u00a0» est maintenant dans le dossier cloud, et le fichier d'origine reste à sa "
                "place : le modèle est conservé deux fois. Le catalogue utilise la copie ; modifier l'un des fichiers "
                "ne change pas l'autre. «\u00a0Retirer du dossier cloud…\u00a0» place la copie dans la Corbeille et "
                "rattache l'objet à son fichier d'origine.")
        .arg(objectName);
}

void MetadataPanelView::showDuplicateStorageNotice(const QString& objectName)
{
    // A notice raised while one is open is dropped, not queued: the dialog keeps the first
    // object's name.
    if (m_duplicateNotice)
        return;
    auto* notice = new QMessageBox(QMessageBox::Information, text("Fichier conservé en double"),
                                   text("Fichier conservé en double"), QMessageBox::NoButton, this);
    notice->setObjectName(QStringLiteral("inspector.duplicateStorageNotice"));
    notice->setInformativeText(duplicateStorageMessage(objectName));
    notice->setDefaultButton(notice->addButton(text("OK"), QMessageBox::AcceptRole));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::WindowModal);
    m_duplicateNotice = notice;
    notice->open();
}

QString MetadataPanelView::printDeletionMessage(const QString& printerName, const QDateTime& date)
{
    // Converted to local time before the day is taken: a print stored at 23:30 UTC on 15 December
    // reads as 16 December at UTC+1.
    return text("L'impression sur ") + printerName + text(" du ") + ObjectPanelFormatting::dayText(date.toLocalTime().date())
        + text(" sera retirée de l'historique.");
}

void MetadataPanelView::confirmPrintDeletion(PrintRecord& record)
{
    if (!m_object || m_printDialog)
        return;
    QPointer<Object3D> object = m_object;
    // Either the record or its object can disappear while the question is open; the deletion goes
    // ahead only if both still exist when the button is clicked.
    QPointer<PrintRecord> pending(&record);
    auto* dialog = new QMessageBox(QMessageBox::NoIcon, text("Supprimer cette impression ?"),
                                   text("Supprimer cette impression ?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("inspector.printDeletionDialog"));
    dialog->setInformativeText(printDeletionMessage(record.printerName(), record.date()));
    QPushButton* remove = dialog->addButton(text("Supprimer"), QMessageBox::AcceptRole);
    dialog->addButton(text("Annuler"), QMessageBox::RejectRole);
    dialog->setDefaultButton(remove);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, remove, object, pending](QAbstractButton* clicked) {
        if (clicked == remove && object && pending)
            m_viewModel.edits().deletePrintRecord(pending, object);
    });
    m_printDialog = dialog;
    dialog->open();
}
