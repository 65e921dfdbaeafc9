#pragma once

#include <QObject>

#include <functional>
#include <utility>

// What the menu bar reads of a window with a side inspector (an object viewer): whether its
// inspector is shown, and the action that flips it. Published under
// CommandRouter::inspectorVisibilityKey.
class PanelVisibility : public QObject {
    Q_OBJECT
public:
    PanelVisibility(std::function<bool()> isPresented, std::function<void()> toggle, QObject* parent = nullptr)
        : QObject(parent), m_isPresented(std::move(isPresented)), m_toggle(std::move(toggle))
    {
    }
    bool isPresented() const { return m_isPresented(); }
    void toggle() const { m_toggle(); }

signals:
    void changed();

private:
    std::function<bool()> m_isPresented;
    std::function<void()> m_toggle;
};
