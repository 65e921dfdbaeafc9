#pragma once

#include "Preview/CameraOrbitDirection.h"
#include "Preview/SceneDisplayOptions.h"

#include <QObject>

#include <functional>

// The preview's camera and display actions as the menu bar reaches them: the pane publishes
// them on its scene under CommandRouter::previewCameraCommandsKey while it shows a scene (or
// loads one), and withdraws them otherwise. The actions and the three switches act on the pane
// that made them; `changed` says that a switch may have changed.
class PreviewCameraCommands : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
        std::function<void()> resetCamera;
        std::function<void(CameraOrbitDirection)> rotate;
        std::function<SceneDisplayOptions()> displayOptions;
        std::function<void(const SceneDisplayOptions&)> setDisplayOptions;
        std::function<bool()> isClipping;
        std::function<void(bool)> setClipping;
        std::function<bool()> isMeasuring;
        std::function<void(bool)> setMeasuring;
    };

    explicit PreviewCameraCommands(Actions actions, QObject* parent = nullptr)
        : QObject(parent), m_actions(std::move(actions))
    {
    }

    void zoomIn() const { m_actions.zoomIn(); }
    void zoomOut() const { m_actions.zoomOut(); }
    void resetCamera() const { m_actions.resetCamera(); }
    void rotate(CameraOrbitDirection direction) const { m_actions.rotate(direction); }
    SceneDisplayOptions displayOptions() const { return m_actions.displayOptions(); }
    void setDisplayOptions(const SceneDisplayOptions& options) const { m_actions.setDisplayOptions(options); }
    bool isClipping() const { return m_actions.isClipping(); }
    void setClipping(bool on) const { m_actions.setClipping(on); }
    bool isMeasuring() const { return m_actions.isMeasuring(); }
    void setMeasuring(bool on) const { m_actions.setMeasuring(on); }

signals:
    void changed();

private:
    Actions m_actions;
};
