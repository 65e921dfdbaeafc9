#pragma once

#include "Resources/StatusRole.h"

#include <QColor>
#include <QPalette>

// The colours of status texts, badges and rating stars. A role resolves to one of four
// shades, chosen by the colour scheme (light or dark) and by increased contrast.
class StatusColor {
public:
    using Role = StatusRole;
    enum class ColorScheme { light, dark };

    // What a colour is resolved against.
    struct Environment {
        ColorScheme colorScheme = ColorScheme::light;
        bool increasedContrast = false;

        // Qt 6.4 has no colour-scheme query: the scheme is dark when the palette's window
        // colour is darker than its text colour.
        static Environment fromPalette(const QPalette& palette, bool increasedContrast = false);
        // The application's palette, with standard contrast.
        static Environment current();
    };

    explicit constexpr StatusColor(Role role) : m_role(role) {}
    constexpr Role role() const { return m_role; }

    QColor resolve(const Environment& environment) const;
    QColor resolve() const { return resolve(Environment::current()); }

    static StatusColor ratingStar() { return StatusColor(Role::ratingStar); }

private:
    Role m_role;
};
