#pragma once

#include "Preview/MeasurementState.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QToolButton;

// The floating bar shown while measuring: mode picker (distance, angle), result text and a
// clear button. It edits the host's measurement: the host sets the state and listens to
// stateEdited. Changing the mode empties the points; clearing empties them and keeps
// measuring on. A new result is announced to assistive technologies.
class MeasurementControls : public QWidget {
    Q_OBJECT

public:
    explicit MeasurementControls(QWidget* parent = nullptr);

    const MeasurementState& state() const { return m_state; }
    // Shows the host's state; announces a new result (not at the first display).
    void setState(const MeasurementState& state);

    // The result text, whether there is a result, and the announcement, for a state.
    static QString resultText(const MeasurementState& state);
    static bool hasResult(const MeasurementState& state);
    static std::optional<QString> announcement(const MeasurementState& state);

    QLabel* resultLabel() const { return m_result; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* modeButton(MeasurementMode mode) const;

signals:
    // The user changed the state through the bar.
    void stateEdited(const MeasurementState& state);
    // An announcement was posted (high priority).
    void announced(const QString& text);

private:
    void refresh();
    void edit(const MeasurementState& state);

    MeasurementState m_state;
    std::optional<QString> m_lastAnnouncement;
    bool m_displayed = false;
    QButtonGroup* m_modes;
    QLabel* m_result;
    QToolButton* m_clear;
};
