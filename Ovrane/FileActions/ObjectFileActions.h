#pragma once

#include "FileActions/SlicerAppManager.h"
#include "Formats/ModelFileFormat.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class LibraryViewModel;
class Object3D;

// The actions on objects' files that go through a panel or another program: send to the
// slicer, repair one object's location, export a conversion, search a folder for the missing
// files. Each passes its outcome to the window's catalogue state. GUI thread only; what follows
// a panel runs when the panel answers, nothing when it is cancelled.
namespace ObjectFileActions {

// What the actions need of their window: its catalogue state (lastError), the slicer's
// environment (defaults, bookmarks, panels, program start), the catalogue operations that act
// on the chosen place, and the accessibility announcement.
struct Context {
    LibraryViewModel& viewModel;
    SlicerAppManager::Environment slicer;
    std::function<void(Object3D& object, const QString& path)> relocate;
    std::function<QFuture<void>(Object3D& object, ModelFileFormat format, const QString& destination)> convertObject;
    std::function<QFuture<void>(const QString& folder)> relocateMissingFiles;
    std::function<void(const QString& text)> announce;
};

// Sends the objects to the slicer, asking for it first when none is chosen; errors go to the
// state's lastError, a cancelled choice is silent.
void sendToSlicer(const Context& context, const QList<Object3D*>& objects);
// "Envoyer vers <name>…" once a slicer name is stored (even empty), else "Envoyer vers le trancheur…".
QString slicerMenuTitle(const UserDefaults& defaults);
// A file chooser limited to the object's format (any file for `other`), then the relocation.
void relocateMissingFile(const Context& context, Object3D& object);
// A save panel proposing name + "." + the format's extension (which it adds to a name typed
// without one), then the conversion and, when it left no error, the announcement
// "Conversion terminée : <file name written>".
void exportWithSavePanel(const Context& context, Object3D& object, ModelFileFormat format);
// A folder chooser, then the search for the catalogue's missing files in it.
void chooseMissingFilesSearchFolder(const Context& context);

// The panel's filter for a format: "<name> (*.<extension>)"; none for `other`.
QStringList nameFilters(ModelFileFormat format);
// What the save panel proposes.
QString proposedFileName(const Object3D& object, ModelFileFormat format);

} // namespace ObjectFileActions
