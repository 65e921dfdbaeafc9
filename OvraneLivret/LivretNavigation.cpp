/*
 * Sorts a followed link by its resolved address alone; it opens nothing itself.
 */
#include "LivretNavigation.h"

#include <QDir>

namespace LivretNavigation {

QUrl resolved(const QUrl& link, const QUrl& current)
{
    return link.isRelative() ? current.resolved(link) : link;
}

Decision decide(const QUrl& link, const QUrl& current, const QUrl& root)
{
    // A relative link has no scheme of its own and takes the page's, so it must be resolved before
    // the schemes are compared.
    const QUrl target = resolved(link, current);
    if (!target.isValid())
        return Decision::refuse;
    const QString scheme = target.scheme().toLower();
    if (scheme == root.scheme()) {
        // Within the manual's folder only: ".." cannot climb out of it.
        const QString path = QDir::cleanPath(target.path());
        // "/OvraneLivret/Livret/fr/../../x.html" cleans to "/OvraneLivret/x.html", which lacks the
        // root's prefix and is refused. The root must end in "/", or a sibling folder such as
        // "Livret2" would match.
        return path.startsWith(root.path()) && target.host() == root.host() ? Decision::stayInManual : Decision::refuse;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return Decision::openOutside;
    return Decision::refuse;
}

} // namespace LivretNavigation
