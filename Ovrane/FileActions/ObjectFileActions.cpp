/*
 * Carries out file actions that often have to wait for a panel. Each one prepares a request, then
 * continues in a callback that holds a copy of the context. That copy still refers to the window's
 * own state, because viewModel is a reference, so callbacks that use the state first test a
 * QPointer to it. The operations are passed in as functions: relocate, convertObject and
 * relocateMissingFiles must be set, whereas announce may be empty.
 */
#include "FileActions/ObjectFileActions.h"

#include "Catalog/LibraryViewModel.h"
#include "Defaults/UserDefaults.h"
#include "FileActions/FilePanels.h"
#include "Resources/AppResources.h"
#include "Services/ConversionDestination.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace ObjectFileActions {

using AppResources::text;

namespace {

void open(const Context& context, const QList<Object3D*>& objects)
{
    // Only a failure touches lastError; a successful start leaves any earlier message in place.
    if (auto error = SlicerAppManager::openInSlicer(context.slicer, objects))
        context.viewModel.status().setLastError(*error);
}

} // namespace

QStringList nameFilters(ModelFileFormat format)
{
    if (format == ModelFileFormat::other)
        return {};
    // A format with display name "STL" and raw value "stl" gives "STL (*.stl)".
    return {QStringLiteral("%1 (*.%2)").arg(format.displayName(), format.rawValue())};
}

QString proposedFileName(const Object3D& object, ModelFileFormat format)
{
    return object.name() + QLatin1Char('.') + format.rawValue();
}

void sendToSlicer(const Context& context, const QList<Object3D*>& objects)
{
    // With a slicer already chosen the objects go out at once; otherwise the sending waits for the
    // choice.
    if (SlicerAppManager::hasSlicerApp(context.slicer.defaults))
        return open(context, objects);
    QPointer<LibraryViewModel> viewModel(&context.viewModel);
    SlicerAppManager::chooseSlicerApp(context.slicer, [context, viewModel, objects](bool chosen) {
        if (chosen && viewModel)
            open(context, objects);
    });
}

QString slicerMenuTitle(const UserDefaults& defaults)
{
    if (const auto name = defaults.stringValue(QString::fromLatin1(SlicerAppManager::displayNameKey)))
        return text("Envoyer vers %1…").arg(*name);
    return text("Envoyer vers le trancheur…");
}

void relocateMissingFile(const Context& context, Object3D& object)
{
    FilePanels::OpenRequest request;
    request.nameFilters = nameFilters(object.fileFormat());
    request.message = text("Sélectionnez le nouvel emplacement de « %1 »").arg(object.name());
    request.prompt = text("Réparer");
    // The object may be deleted while the panel is open; the answer is then ignored.
    QPointer<Object3D> target(&object);
    context.slicer.panels.chooseExisting(request, [context, target](const std::optional<QString>& path) {
        if (path && target)
            context.relocate(*target, *path);
    });
}

void exportWithSavePanel(const Context& context, Object3D& object, ModelFileFormat format)
{
    FilePanels::SaveRequest request;
    request.proposedName = proposedFileName(object, format);
    request.nameFilters = nameFilters(format);
    // No suffix is set for `other`, so the typed name is left as it is.
    if (format != ModelFileFormat::other)
        request.defaultSuffix = format.rawValue();
    QPointer<Object3D> target(&object);
    QPointer<LibraryViewModel> viewModel(&context.viewModel);
    context.slicer.panels.chooseSaveLocation(request, [context, target, viewModel, format](const std::optional<QString>& path) {
        if (!path || !target)
            return;
        // The path belongs to the panel's callback, so a copy is kept for the continuation, which
        // runs later.
        const QString chosen = *path;
        // The application object as context makes the continuation run on its thread, where the
        // state may be used.
        context.convertObject(*target, format, chosen).then(QCoreApplication::instance(), [context, viewModel, chosen, format] {
            // The file written carries the format's extension, added to the chosen name if need be.
            const auto written = ConversionDestination::resolve(chosen, format);
            // The announcement needs a resolved destination, a living state without an error, and
            // a function to call.
            if (written && viewModel && !viewModel->status().lastError() && context.announce)
                context.announce(text("Conversion terminée : %1").arg(QFileInfo(*written).fileName()));
        });
    });
}

void chooseMissingFilesSearchFolder(const Context& context)
{
    FilePanels::OpenRequest request;
    request.chooseDirectories = true;
    request.prompt = text("Rechercher");
    request.message = text("Choisissez un dossier dans lequel rechercher les fichiers 3D introuvables.");
    context.slicer.panels.chooseExisting(request, [context](const std::optional<QString>& path) {
        // The search runs on its own; its future is not awaited here.
        if (path)
            context.relocateMissingFiles(*path);
    });
}

} // namespace ObjectFileActions
