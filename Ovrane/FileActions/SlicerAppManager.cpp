/*
 * Stores which application opens model files, then starts it with the files of given objects. A
 * choice travels from the panel's callback into two defaults entries, a bookmark and a display
 * name. Opening reads the bookmark alone, resolves it to the application, resolves each object's
 * own bookmark to a path and hands the collected paths to the launcher.
 */
#include "FileActions/SlicerAppManager.h"

#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileStore.h"
#include "FileActions/FilePanels.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"

#include <QUrl>

namespace SlicerAppManager {

using AppResources::text;

void chooseSlicerApp(const Environment& environment, std::function<void(bool)> completion)
{
    FilePanels::OpenRequest request;
    request.nameFilters = {text("Applications (*.desktop)"), text("Tous les fichiers (*)")};
    request.directory = QString::fromLatin1(applicationsFolder);
    request.prompt = text("Choisir");
    request.message = text("Choisissez le trancheur à utiliser");
    // The callback may run after this function has returned, so it keeps a pointer to the
    // defaults, which must outlive the panel, and not the environment reference.
    UserDefaults* defaults = &environment.defaults;
    environment.panels.chooseExisting(request, [defaults, completion = std::move(completion)](const std::optional<QString>& path) {
        if (!path)
            return completion(false);
        const auto bookmark = Bookmark::create(QUrl::fromLocalFile(*path));
        if (!bookmark)
            return completion(false);
        defaults->setValue(QString::fromLatin1(bookmarkKey), *bookmark);
        defaults->setValue(QString::fromLatin1(displayNameKey), ApplicationLaunch::displayName(*path));
        completion(true);
    });
}

bool hasSlicerApp(const UserDefaults& defaults)
{
    const QVariant value = defaults.value(QString::fromLatin1(bookmarkKey));
    // The type is tested, not the content: an absent entry has another type, while an empty byte
    // array counts as configured.
    return value.metaType().id() == QMetaType::QByteArray;
}

std::optional<AppError> openInSlicer(const Environment& environment, const QList<Object3D*>& objects)
{
    if (objects.isEmpty())
        return std::nullopt;
    if (!hasSlicerApp(environment.defaults))
        return AppError::slicerNotConfigured();
    const QByteArray stored = environment.defaults.value(QString::fromLatin1(bookmarkKey)).toByteArray();
    const auto application = Bookmark::resolve(stored);
    if (!application)
        return AppError::slicerUnresolved();
    const QString applicationPath = application->url.toLocalFile();
    // A stale bookmark has still resolved, so its path serves for this launch. If no fresh one can
    // be made, the old entry stays.
    if (application->isStale)
        if (const auto fresh = Bookmark::create(application->url))
            environment.defaults.setValue(QString::fromLatin1(bookmarkKey), *fresh);

    QStringList files;
    for (const Object3D* object : objects) {
        const auto bookmark = environment.files.bookmarkData(*object);
        if (!bookmark)
            continue;
        const auto resolved = Bookmark::resolve(*bookmark);
        if (!resolved)
            continue;
        files.append(resolved->url.toLocalFile());
    }
    // With three objects of which one resolves, the slicer opens that one file; only when none
    // resolves is it an error.
    if (files.isEmpty())
        return AppError::slicerNoAccessibleFile();
    const auto launches = ApplicationLaunch::launchesFor(applicationPath, files);
    if (!launches)
        return AppError::slicerUnresolved();
    // Whether the slicer started is not waited for, as with any hand-over to another program.
    ApplicationLaunch::start(*launches, environment.starter);
    return std::nullopt;
}

} // namespace SlicerAppManager
