/*
 * Picks the concrete colour of a status role for the surroundings it is shown in. An Environment
 * is derived from a palette, or built by the caller, and resolve uses it to choose one of four
 * shades in the role's table row. No result is cached, so a colour has to be resolved again after
 * the palette changes.
 */
#include "Style/StatusColor.h"

#include <QGuiApplication>

namespace {

struct Shades {
    QRgb light;
    QRgb dark;
    QRgb lightHighContrast;
    QRgb darkHighContrast;
};

const Shades& shadesFor(StatusColor::Role role)
{
    // Rows are found by the role's number, so they must follow the order of the StatusRole
    // enumerators, and a new role needs its row here at the same position.
    static const Shades table[] = {
        {qRgb(163, 71, 0), qRgb(255, 179, 64), qRgb(143, 63, 0), qRgb(255, 200, 112)},   // warning
        {qRgb(196, 30, 22), qRgb(255, 128, 120), qRgb(160, 17, 11), qRgb(255, 156, 150)}, // error
        {qRgb(27, 115, 48), qRgb(76, 217, 100), qRgb(20, 92, 37), qRgb(125, 235, 141)},   // success
        {qRgb(179, 120, 0), qRgb(255, 214, 10), qRgb(138, 91, 0), qRgb(255, 228, 92)},    // ratingStar
    };
    return table[static_cast<int>(role)];
}

} // namespace

StatusColor::Environment StatusColor::Environment::fromPalette(const QPalette& palette, bool increasedContrast)
{
    // The comparison is strict, so equal lightness counts as light. A window at 40 with text at
    // 230 is dark.
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    return {dark ? ColorScheme::dark : ColorScheme::light, increasedContrast};
}

StatusColor::Environment StatusColor::Environment::current()
{
    // Qt 6.4 reads no contrast preference from Linux desktops: the standard contrast holds
    // unless a caller that knows better passes an environment of its own.
    return fromPalette(QGuiApplication::palette(), false);
}

QColor StatusColor::resolve(const Environment& environment) const
{
    const Shades& shades = shadesFor(m_role);
    const bool dark = environment.colorScheme == ColorScheme::dark;
    // For the warning role in a dark scheme, increased contrast gives 255, 200, 112 in place of
    // 255, 179, 64.
    if (environment.increasedContrast)
        return QColor::fromRgb(dark ? shades.darkHighContrast : shades.lightHighContrast);
    return QColor::fromRgb(dark ? shades.dark : shades.light);
}
