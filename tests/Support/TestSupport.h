#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Small helpers shared by the test programs.
namespace TestSupport {

// How long a test waits for an event before it fails. A test waits for the event itself, never
// for a time; this bound only turns an event that never comes into a failure, and is long
// enough for a machine many times busier than a quiet one (a passing test never waits it out).
inline constexpr int eventWaitMilliseconds = 60000;

// Writes bytes to a file (creating folders); fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Runs SQL on a database file through a connection of its own, as another program would;
// fails the test when SQLite refuses it.
void runSql(const QString& path, const char* sql);

// Runs a callable with the C locale (LC_ALL) set to the named locale, then restores it.
// Returns false when the locale is not installed on this machine.
template <class F>
bool withCLocale(const char* name, F&& body);

} // namespace TestSupport

#include <clocale>
#include <string>

template <class F>
bool TestSupport::withCLocale(const char* name, F&& body)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, name))
        return false;
    body();
    std::setlocale(LC_ALL, previous.c_str());
    return true;
}
