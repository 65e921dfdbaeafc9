#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the desktop's search providers answer from: the search index file and its domain, the
// most results they give, and what opening a result or the search itself does in the
// application.
struct DesktopSearchSource {
    QString indexPath;
    QString domain;
    int resultLimit = 50;
    // Opens one object (its identifier); called on the thread of the providers' object.
    std::function<void(const QString& identifier)> open;
    // Shows the application's own search with the words typed.
    std::function<void(const QString& query)> launchSearch;

    // The identifiers of the items matching every term (each term searched on its own, as the
    // shells split what is typed), at most resultLimit, in the index's order. Any thread.
    QStringList search(const QStringList& terms) const;
};
