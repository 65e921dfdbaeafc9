#pragma once

#include <QString>
#include <QStringList>

class LibraryViewModel;
class Object3D;

// How the inspector's editors write into the shown object: typed text is stored and handed to
// the state's deferred save and reindexing; tags, flags and numbers are stored and saved at once
// with the revision bumped. The print tab uses the text and number writes; the file tab the
// text, tag and flag writes for its comment, tags and favourite.
namespace ObjectFieldBindings {

// Stores the text; the state saves and reindexes once after the last edit of a burst.
void writeText(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(const QString&),
               const QString& value);
// Stores the list, makes a tag of every name in list order through the state's edits (so its tag
// list, and the sidebar that shows it, has them), saves, then schedules the object's reindex.
void writeTags(LibraryViewModel& viewModel, Object3D& object, const QStringList& tags);
void writeFlag(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(bool), bool value);
void writeNumber(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(qint64), qint64 value);

} // namespace ObjectFieldBindings
