#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// The in-memory stand-in of the desktop search index under UI tests: the text of each
// object's entry by its search identifier, read and written under the lock.
struct TestSearchIndex {
    std::mutex lock;
    QHash<QString, QString> textByIdentifier;
};
