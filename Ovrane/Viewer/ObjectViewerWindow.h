#pragma once

#include "Defaults/StoredSetting.h"
#include "Shared/PanelVisibility.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CatalogUndo;
class CloudStorageService;
class DeviceFileStore;
class FileAnalyzing;
class LibraryViewModel;
class MetadataPanelView;
class ModelContext;
class Object3D;
class ObjectAnalysisService;
class ObjectInsightsStore;
class PaneMessageView;
class PreviewPane;
class QAction;
class QMainWindow;
class QSplitter;
class QStackedLayout;
class ReviewPrompt;
class SearchIndexing;
class ThumbnailRendering;
class UserDefaults;

// The content of a window showing one catalogued object: its preview pane and its inspector in
// a side column, over a catalogue state of its own (the same store context, insights, device
// file store and undo manager as the rest of the application). It shows "Chargement…" until
// its state is set up, then the object, or "Objet introuvable" when no catalogued object has
// the identifier, and follows catalogue changes, restored backups and cloud imports by
// reloading. The inspector's visibility is kept per window identifier. The application meets the
// window through two signals, as it meets a catalogue window through its parts: the state made
// (its background work's assistants) and the inspector made (its requests), so that a viewer's
// inspector is the catalogue window's.
class ObjectViewerWindow : public QWidget {
    Q_OBJECT

public:
    // What the application gives every viewer window.
    struct Environment {
        ModelContext* modelContext = nullptr;
        ObjectInsightsStore* insights = nullptr;
        SearchIndexing* searchIndex = nullptr;
        ThumbnailRendering* thumbnails = nullptr;
        DeviceFileStore* deviceFiles = nullptr;
        CatalogUndo* undoManager = nullptr;
        UserDefaults* defaults = nullptr;
        ReviewPrompt* reviewPrompt = nullptr;
        // The file analyses; none: the application's own FileAnalyzers.
        FileAnalyzing* analyzers = nullptr;
        // The example library's first seeding (it checks its own flag).
        std::function<void(LibraryViewModel&)> seedExampleLibrary;
        // The cloud folder the window's state takes objects out of and finds files again in.
        CloudStorageService* cloudStorage = nullptr;
    };

    static constexpr const char* inspectorVisibleKey = StoredSettings::objectWindowInspectorVisible.key;
    static constexpr int prefetchLimit = 10;
    static constexpr QSize minimumContentSize{700, 500};

    // `window` is the hosting window (its title, toolbar and published commands); the
    // content sets itself up when first shown.
    ObjectViewerWindow(const QString& objectID, const Environment& environment, QMainWindow* window,
                       QWidget* parent = nullptr);
    ~ObjectViewerWindow() override;

    enum class Content { loading, notFound, object };
    Content content() const { return m_content; }
    const QString& objectID() const { return m_objectID; }
    LibraryViewModel* viewModel() const { return m_viewModel.get(); }
    PreviewPane* previewPane() const { return m_preview; }
    MetadataPanelView* inspector() const { return m_inspector; }
    PaneMessageView* notFoundView() const { return m_notFound; }
    QAction* inspectorAction() const { return m_inspectorAction; }
    PanelVisibility* inspectorVisibility() const { return m_visibility; }

    bool isInspectorPresented() const { return m_inspectorPresented; }
    void setInspectorPresented(bool presented);
    void toggleInspector() { setInspectorPresented(!m_inspectorPresented); }

    // The set-up (what the first showing does); nothing once done.
    void setUp();

signals:
    // The window's catalogue state and its analysis service are made, before the state starts
    // up and reads ahead its first 3MF packages.
    void stateBuilt(LibraryViewModel& state, ObjectAnalysisService& analysis);
    // The inspector column is made, before it shows anything.
    void inspectorMade(MetadataPanelView& inspector);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void reloadLists();

    QString m_objectID;
    Environment m_environment;
    QPointer<QMainWindow> m_window;
    std::unique_ptr<FileAnalyzing> m_ownAnalyzers;
    std::unique_ptr<LibraryViewModel> m_viewModel;
    ObjectAnalysisService* m_analysis = nullptr;
    Content m_content = Content::loading;
    bool m_inspectorPresented = true;

    QStackedLayout* m_stack;
    QWidget* m_loading;
    PaneMessageView* m_notFound;
    QSplitter* m_split = nullptr;
    PreviewPane* m_preview = nullptr;
    MetadataPanelView* m_inspector = nullptr;
    QAction* m_inspectorAction = nullptr;
    PanelVisibility* m_visibility;
    QPointer<Object3D> m_selected;
};
