#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// Whether the process runs under automated UI tests, decided from its launch arguments and
// environment. Under UI tests the application works on an empty in-memory catalogue and
// separate preferences, makes no backup and asks for no review.
namespace UITestingDetection {

inline constexpr const char* launchArgument = "-ui-testing";

// True when one argument is exactly "-ui-testing", or the environment names one of the test
// runner's variables (whatever its value, even empty).
bool isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment);

// The same test over this process's arguments and environment.
bool isRunningUITests();

} // namespace UITestingDetection
