#pragma once

#include <QHash>
#include <QString>

// The key under which a file is compared with the catalogue: its absolute path made clean
// ("." and ".." removed as text), then with every symbolic link in it resolved. A part that
// does not exist stays as written. Keys are compared as they are, byte for byte: a Linux
// filesystem holds two files whose names differ only in Unicode normalisation as two files.
// Folders already resolved are remembered, so resolving the thousands of files of a few
// folders costs one status read per file.
class PathResolver {
public:
    QString resolve(const QString& path);

private:
    QString resolveFolder(const QString& folder);
    QHash<QString, QString> m_folders;
};
