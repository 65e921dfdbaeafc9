#pragma once

#include <QString>

// Where the running application listens, known to it and to the programs that talk to it:
// "ovrane-<uid>-<hash of the data folder>" in the user's runtime folder, "-ui-testing" added
// for UI-test runs (a catalogue of their own). The socket is "<name>.socket", the lock
// "<name>.lock".
namespace InstanceAddress {

QString name(bool forUITests = false);
// The user's runtime folder, else the temporary folder.
QString directory();
QString socketPath(bool forUITests = false);

} // namespace InstanceAddress
