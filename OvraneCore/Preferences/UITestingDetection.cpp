/*
 * Decides whether UI tests drive the process: the launch argument is tried first, then any one of
 * three environment variables is enough.
 */
#include "Preferences/UITestingDetection.h"

#include <QCoreApplication>

namespace UITestingDetection {

bool isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment)
{
    if (arguments.contains(QLatin1String(launchArgument)))
        return true;
    for (const char* name : {"XCTestConfigurationFilePath", "XCTestBundlePath", "XCTestSessionIdentifier"}) {
        if (environment.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

bool isRunningUITests()
{
    // Qt gives no arguments before the application object exists, so an earlier call sees only the
    // environment.
    return isRunningUITests(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
}

} // namespace UITestingDetection
