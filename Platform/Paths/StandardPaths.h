#pragma once

#include <QString>

// Where Ovrane keeps its own files. The data folder stands for the Application Support
// folder: a path given as "Ovrane/…" there lies directly in dataDirectory().
namespace StandardPaths {

// ~/.local/share/Ovrane (XDG_DATA_HOME/Ovrane). Not created.
QString dataDirectory();
// ~/.cache/Ovrane (XDG_CACHE_HOME/Ovrane). Not created.
QString cacheDirectory();
// ~/.config/Ovrane (XDG_CONFIG_HOME/Ovrane), where the settings files live. Not created.
QString configDirectory();
// Creates the folder (and its parents) when missing; false when it cannot.
bool ensureDirectory(const QString& path);
// Creates the folder (its parents as usual, itself readable by this user alone) when missing,
// then answers whether it is private: a real folder (no symbolic link), owned by this user,
// that no one else may enter or write to. Where others could place or reach files, nothing of
// ours that others must not see or replace (a lock, a socket) goes.
bool ensurePrivateDirectory(const QString& path);

} // namespace StandardPaths
