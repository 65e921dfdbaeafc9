#pragma once

#include <QString>

// What the command line offers when a person completes an object's name: the names of the
// indexed objects, one per line, sorted, in a file of the user's cache folder. The search
// index manager refreshes it after the index changed; reading the index and writing the file
// run on the thread pool, the file replaced whole.
namespace ShortcutParameters {

// ~/.cache/Ovrane/object-names.
QString defaultPath();
// Rewrites `path` from the titles of the index's objects; a failure leaves the former file.
void refresh(const QString& indexPath, const QString& path = defaultPath());
// The same, synchronously (tests).
bool write(const QString& indexPath, const QString& path);

} // namespace ShortcutParameters
