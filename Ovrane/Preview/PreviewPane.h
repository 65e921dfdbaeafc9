#pragma once

#include <QWidget>

#include <array>

class ClippingPlaneControls;
class LibraryViewModel;
class MeasurementControls;
class ObjectAnalysisService;
class PaneMessageView;
class PreviewPaneState;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QTimer;
class QToolButton;
class ReviewPrompt;
class ModelPreviewView;

// The pane that shows the window's selection in 3D: a thin view over PreviewPaneState. It
// shows the empty or several-objects message, the load error, or the scene view with its
// floating toolbar (the buttons it has no room for in its overflow menu), the clipping and
// measuring bars, a progress indicator over a veil (after 0.25 s of loading) and the
// dimensions chip. The scene's background follows the window's appearance as it turns light or
// dark. It publishes the camera commands on its window under
// CommandRouter::previewCameraCommandsKey while a scene is shown.
//
// The catalogue window and the object viewer each build one with their catalogue state and
// analysis service.
class PreviewPane : public QWidget {
    Q_OBJECT

public:
    // The toolbar's controls, in order: identifier, symbol, help text, toggle or button.
    struct ToolbarControl {
        const char* identifier;
        const char* symbol;
        const char* help;
        bool isToggle;
    };
    static const std::array<ToolbarControl, 9>& toolbarControls();

    PreviewPane(LibraryViewModel& viewModel, ObjectAnalysisService& analysis, ReviewPrompt* reviewPrompt = nullptr,
                QWidget* parent = nullptr);
    ~PreviewPane() override;

    PreviewPaneState& state() const { return *m_state; }
    ModelPreviewView* sceneView() const { return m_sceneView; }
    PaneMessageView* messageView() const { return m_message; }
    QWidget* toolbar() const { return m_toolbar; }
    QToolButton* toolbarButton(const char* identifier) const;
    ClippingPlaneControls* clippingBar() const { return m_clippingBar; }
    MeasurementControls* measuringBar() const { return m_measuringBar; }
    QLabel* dimensionsChip() const { return m_dimensions; }
    QWidget* progressIndicator() const { return m_progress; }
    // Covers the scene while the next object loads (shown with the progress indicator), so the
    // previous model is not taken for the one selected.
    QWidget* loadingVeil() const { return m_veil; }
    // Offers the toolbar's buttons that the pane has no room for, as a menu.
    QToolButton* overflowButton() const { return m_overflow; }
    // The page shown: the message view, or the scene page.
    QWidget* currentPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildScenePage();
    void refresh();
    void layOutOverlays();
    void fitToolbar(int width);
    void fillOverflowMenu();
    void publishCommands();
    // Whether the window is drawn dark (its palette's window colour).
    bool isDark() const;

    PreviewPaneState* m_state;
    QStackedLayout* m_stack;
    PaneMessageView* m_message;
    QWidget* m_scenePage = nullptr;
    ModelPreviewView* m_sceneView = nullptr;
    QWidget* m_toolbar = nullptr;
    ClippingPlaneControls* m_clippingBar = nullptr;
    MeasurementControls* m_measuringBar = nullptr;
    QLabel* m_dimensions = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_veil = nullptr;
    QToolButton* m_overflow = nullptr;
    QTimer* m_progressDelay = nullptr;
    bool m_refreshing = false;
    bool m_shown = false;
};
