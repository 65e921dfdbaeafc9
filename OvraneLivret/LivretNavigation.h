#pragma once

#include <QUrl>

// What happens to a link followed in the manual: the manual's own pages and their anchors
// open in the manual; web and mail addresses go to the desktop's handlers; anything else (a
// local file outside the manual, an unknown scheme) is opened nowhere.
namespace LivretNavigation {

enum class Decision { stayInManual, openOutside, refuse };

// `current` is the page the link is on (relative links are resolved against it), `root` the
// folder that holds the manual.
Decision decide(const QUrl& link, const QUrl& current, const QUrl& root);
// The link resolved against the page it is on.
QUrl resolved(const QUrl& link, const QUrl& current);

} // namespace LivretNavigation
