/*
 * Pins the exact colours of four status roles in the light and dark schemes, with and without
 * raised contrast, and the way a scheme is found from a palette. An Environment carries the scheme
 * and the contrast flag, and resolve() turns it into a colour. Changing a shade means changing the
 * table here too.
 */
#include "Style/StatusColor.h"

#include <gtest/gtest.h>

TEST(StatusColor, PaletteOfEveryRoleAndShade)
{
    using Role = StatusColor::Role;
    using Scheme = StatusColor::ColorScheme;
    struct Row {
        Role role;
        QRgb light, dark, lightContrast, darkContrast;
    };
    const Row rows[] = {
        {Role::warning, qRgb(163, 71, 0), qRgb(255, 179, 64), qRgb(143, 63, 0), qRgb(255, 200, 112)},
        {Role::error, qRgb(196, 30, 22), qRgb(255, 128, 120), qRgb(160, 17, 11), qRgb(255, 156, 150)},
        {Role::success, qRgb(27, 115, 48), qRgb(76, 217, 100), qRgb(20, 92, 37), qRgb(125, 235, 141)},
        {Role::ratingStar, qRgb(179, 120, 0), qRgb(255, 214, 10), qRgb(138, 91, 0), qRgb(255, 228, 92)},
    };
    for (const Row& row : rows) {
        const StatusColor color(row.role);
        // qRgb() sets alpha to 255, so comparing rgba() also requires an opaque colour.
        EXPECT_EQ(color.resolve({Scheme::light, false}).rgba(), row.light);
        EXPECT_EQ(color.resolve({Scheme::dark, false}).rgba(), row.dark);
        EXPECT_EQ(color.resolve({Scheme::light, true}).rgba(), row.lightContrast);
        EXPECT_EQ(color.resolve({Scheme::dark, true}).rgba(), row.darkContrast);
        EXPECT_EQ(color.resolve({Scheme::dark, true}).alpha(), 255);
    }
    EXPECT_EQ(StatusColor::ratingStar().role(), Role::ratingStar);
}

TEST(StatusColor, SchemeComesFromThePalette)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    EXPECT_EQ(StatusColor::Environment::fromPalette(light).colorScheme, StatusColor::ColorScheme::light);
    EXPECT_EQ(StatusColor::Environment::fromPalette(dark).colorScheme, StatusColor::ColorScheme::dark);
    const StatusColor error(StatusColor::Role::error);
    // Both steps together: the dark palette must lead to the dark shade without raised contrast.
    EXPECT_EQ(error.resolve(StatusColor::Environment::fromPalette(dark)).rgba(), qRgb(255, 128, 120));
}
