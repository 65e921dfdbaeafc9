#pragma once

#include "Catalog/LibraryViewModel.h"
#include "Defaults/StoredSetting.h"
#include "Shared/PanelVisibility.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MetadataPanelView;
class ModelContext;
class Object3D;
class ObjectInsightsStore;
class ObjectPaneParts;
class OperationNoticeBanner;
class PaneMessageView;
class PreviewPane;
class QAction;
class QMainWindow;
class QSplitter;
class QStackedLayout;

// The content of a window showing one catalogued object: its preview pane and its inspector in
// a side column, over a catalogue state of its own (the same store context, insights, device
// file store and undo manager as the rest of the application). It shows "Chargement…" while its
// state reads the catalogue (off the GUI thread), then the object, or "Objet introuvable" when
// no catalogued object has the identifier. The preview, the inspector and the state's following
// of the catalogue are the application's parts, made as a catalogue window's are; the errors and
// notices of what is done here show here, in the window's own alert and banner. The inspector's
// visibility is kept per object in the application's defaults.
class ObjectViewerWindow : public QWidget {
    Q_OBJECT

public:
    // What the application gives every viewer window.
    struct Environment {
        ModelContext* modelContext = nullptr;  // required
        ObjectInsightsStore* insights = nullptr; // required
        // The state's services: searchIndex, deviceFiles and defaults required.
        LibraryViewModel::Services services;
        // The example library's first seeding (it checks its own flag).
        std::function<void(LibraryViewModel&)> seedExampleLibrary;
    };

    static constexpr QSize minimumContentSize{700, 500};

    // `window` is the hosting window (its title, toolbar and published commands); `parts`
    // outlives the content. The content sets itself up when first shown.
    ObjectViewerWindow(const QString& objectID, const Environment& environment, ObjectPaneParts& parts, QMainWindow* window,
                       QWidget* parent = nullptr);
    ~ObjectViewerWindow() override;

    enum class Content { loading, notFound, object };
    Content content() const { return m_content; }
    const QString& objectID() const { return m_objectID; }
    // The window's state once it has started (null while it loads).
    LibraryViewModel* viewModel() const { return m_viewModel; }
    PreviewPane* previewPane() const;
    MetadataPanelView* inspector() const;
    PaneMessageView* notFoundView() const { return m_notFound; }
    OperationNoticeBanner* noticeBanner() const { return m_notice; }
    QAction* inspectorAction() const { return m_inspectorAction; }
    PanelVisibility* inspectorVisibility() const { return m_visibility; }

    bool isInspectorPresented() const { return m_inspectorPresented; }
    void setInspectorPresented(bool presented);
    void toggleInspector() { setInspectorPresented(!m_inspectorPresented); }

    // The set-up (what the first showing does): the state is made and starts; nothing once
    // begun.
    void setUp();

    // Where the inspector's visibility of an object's viewer is kept in the defaults.
    static QString inspectorVisibleKey(const QString& objectID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void stateStarted(LibraryViewModel* state);
    void refresh();

    QString m_objectID;
    std::optional<PersistentIdentifier> m_identifier; // none: the text names no record
    Environment m_environment;
    ObjectPaneParts& m_parts;
    QPointer<QMainWindow> m_window;
    LibraryViewModel* m_viewModel = nullptr; // owned by this content once started
    LibraryViewModel* m_starting = nullptr;  // the state reading the catalogue, owned alike
    Content m_content = Content::loading;
    bool m_inspectorPresented = true;

    QStackedLayout* m_stack;
    QWidget* m_loading;
    PaneMessageView* m_notFound;
    QWidget* m_objectPage = nullptr;
    OperationNoticeBanner* m_notice = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_inspector = nullptr;
    QAction* m_inspectorAction = nullptr;
    PanelVisibility* m_visibility;
    QPointer<Object3D> m_selected;
};
