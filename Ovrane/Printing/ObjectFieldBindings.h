#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class LibraryViewModel;
class Object3D;

// How the inspector's editors write into the shown object: typed text is stored and handed to
// the state's deferred save (and reindexing); tags, flags and numbers are stored and saved at
// once with the revision bumped. The print tab uses the text and number writes; the file and
// source tabs the same four for their own fields.
namespace ObjectFieldBindings {

// What belongs to the catalogue state. Without noteObjectEdited a typed edit is saved at once.
struct Hooks {
    std::function<void(Object3D&)> noteObjectEdited;
    std::function<void(const QString&)> createTag;
    std::function<void(Object3D&)> scheduleReindex;
};

void writeText(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(const QString&),
               const QString& value, const Hooks& hooks);
// Stores the list, makes a tag of every name in list order, saves, then reindexes the object.
void writeTags(LibraryViewModel& viewModel, Object3D& object, const QStringList& tags, const Hooks& hooks);
void writeFlag(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(bool), bool value);
void writeNumber(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(qint64), qint64 value);

} // namespace ObjectFieldBindings
