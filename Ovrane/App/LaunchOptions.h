#pragma once

#include <QString>
#include <QStringList>

// What the command line of `ovrane` asks before anything else starts: its help or its version
// (printed, then the program ends without a display), a start in the background (no window
// until one is asked for), or nothing more than the files and addresses to open. An option the
// program does not know is a usage error, never taken for a file to import. The options of the
// Qt platform layer ("-platform offscreen", "-style …") pass.
struct LaunchOptions {
    enum class Action { run, help, version, usageError };

    Action action = Action::run;
    bool background = false;
    QString unknownOption;

    static constexpr const char* backgroundArgument = "--background";
    // "--ui-testing-scratch=FOLDER": under UI tests, the scratch folder of the run relaunched
    // (LaunchEnvironment takes it up again instead of making a new one).
    static constexpr const char* scratchArgument = "--ui-testing-scratch";

    // The arguments without the program name.
    static LaunchOptions parse(const QStringList& arguments);

    static QString helpText();
    static QString versionText();
    // "ovrane: option inconnue : …" and where the help is.
    QString errorText() const;
};
