#pragma once

#include "Concurrency/CancellationToken.h"
#include "Formats/ModelFileFormat.h"
#include "Persistence/PersistentIdentifier.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class FileTab;
class MetadataPanelRequests;
class LibraryViewModel;
class Object3D;
class PrintRecord;
class ObjectAnalysisService;
class PaneMessageView;
class PanelWarmUp;
class QButtonGroup;

class QScrollArea;
class QStackedLayout;
class QToolButton;

// The inspector column of a catalogue window or an object viewer: how many objects are selected
// when several are, a message for none, else the object's tabs (file, source, print and, for
// eight formats, the format's details). Its edits go to the window's catalogue state; what it
// asks of the application above it (file actions, the printing settings) goes out through its
// requests, which the application connects alike for every host. When a new object is shown it asks the analysis
// service to locate the file and to analyse its mesh (the previous object's request is
// cancelled). The tab chosen stays across objects; a details tab chosen for an object without
// one shows the file tab, and comes back with the next object that has one. A new object's tab
// content is built from a 1 ms timer just after the selection's own turn, so the selection's
// repaint and the build fall in different turns (the previous content stays until then). It
// shows the notice about files kept twice when the window's catalogue state raises it.
class MetadataPanelView : public QWidget {
    Q_OBJECT

public:
    enum class Tab { file, source, print, details };
    struct TabInfo {
        const char* symbol;
        QString label;
        QString identifier;
    };
    // The tab's symbol, label and identifier (the details tab's depend on the format).
    static TabInfo tabInfo(Tab tab, ModelFileFormat format);
    // Whether the format has a details tab.
    static bool hasDetails(ModelFileFormat format);

    static constexpr int minimumWidth = 260;
    static constexpr int idealWidth = 300;
    static constexpr int maximumWidth = 380;

    MetadataPanelView(LibraryViewModel& viewModel, ObjectAnalysisService& analysis, QWidget* parent = nullptr);
    ~MetadataPanelView() override;

    enum class State { batch, empty, object };
    State state() const { return m_state; }
    Tab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(Tab tab);
    // The tab whose content is shown.
    Tab shownTab() const;
    // The tab bar's buttons, in order.
    QList<QToolButton*> tabButtons() const;
    // The shown tab's content. A new object's is built just after its selection's turn of the
    // event loop, so that turn and its repaint stay short; asking for it builds it at once.
    QWidget* tabContent() const;
    FileTab* fileTab() const;
    PaneMessageView* emptyView() const { return m_empty; }
    QWidget* batchView() const { return m_batch; }
    Object3D* shownObject() const { return m_object; }
    // What the panel asks of the application; connected by its host's wiring.
    MetadataPanelRequests& requests() const { return *m_requests; }

    // Asks to remove the object's cloud copy (the confirmation dialog).
    void confirmCloudRemoval();
    QMessageBox* cloudRemovalDialog() const { return m_cloudDialog; }
    // Tells once what keeping a file in the cloud folder means: it is kept twice.
    void showDuplicateStorageNotice(const QString& objectName);
    QMessageBox* duplicateStorageNotice() const { return m_duplicateNotice; }
    static QString duplicateStorageMessage(const QString& objectName);
    // Asks to delete a print record of the shown object (what the print tab's delete does).
    void confirmPrintDeletion(PrintRecord& record);
    QMessageBox* printDeletionDialog() const { return m_printDialog; }
    static QString printDeletionMessage(const QString& printerName, const QDateTime& date);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showObject(Object3D& object);
    void rebuildTabBar();
    void rebuildContent();
    void scheduleContent();
    void buildPendingContent();
    void commitPendingEdits();

    LibraryViewModel& m_viewModel;
    ObjectAnalysisService& m_analysis;
    MetadataPanelRequests* m_requests;
    State m_state = State::empty;
    Tab m_selectedTab = Tab::file;

    QStackedLayout* m_stack;
    PaneMessageView* m_empty;
    QWidget* m_batch = nullptr;
    QWidget* m_objectPage;
    QWidget* m_tabBar;
    QButtonGroup* m_tabGroup;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    bool m_contentPending = false;
    QPointer<Object3D> m_object;
    std::optional<PersistentIdentifier> m_objectID;
    std::optional<ModelFileFormat> m_barFormat;
    CancellationSource m_selectionTask;
    QPointer<QMessageBox> m_cloudDialog;
    QPointer<QMessageBox> m_printDialog;
    QPointer<QMessageBox> m_duplicateNotice;
    PanelWarmUp* m_warmUp;
};
