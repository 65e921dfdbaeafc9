#pragma once

#include "Search/SearchableItem.h"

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
    // The line shown under a result's title, from its entry (any thread); unset: the entry's
    // description, else its first keyword.
    std::function<QString(const SearchableItem& item)> describe;

    // The identifiers of the items matching every term (each term searched on its own, as the
    // shells split what is typed), at most resultLimit: the title that is the words typed
    // first, then the titles that begin with them, then the others in the index's order.
    // Terms beyond the bounds of SearchTerms find nothing. Any thread.
    QStringList search(const QStringList& terms) const;
    // The line under the item's title.
    QString descriptionOf(const SearchableItem& item) const;
};
