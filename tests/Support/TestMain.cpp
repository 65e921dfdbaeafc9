// Entry point of every test program: a QApplication (tests that draw run under Xvfb) and
// private XDG folders, so no test ever reads or writes the user's own data or settings.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QByteArray path = (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit();
        ::setenv(name, path.constData(), 1);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    else
        // Many test processes start at once against one Xvfb; one that cannot reach it for a
        // moment draws off screen rather than abort.
        ::setenv("QT_QPA_PLATFORM", "xcb;offscreen", 0);

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ovrane"));
    return RUN_ALL_TESTS();
}
