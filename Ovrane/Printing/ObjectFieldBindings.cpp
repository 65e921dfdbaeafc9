/*
 * Each write stores the value in the object before it reports the edit, saves or reindexes, so the
 * step that follows works on the new value.
 */
#include "Printing/ObjectFieldBindings.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

namespace ObjectFieldBindings {

void writeText(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(const QString&),
               const QString& value)
{
    (object.*setter)(value);
    viewModel.background().noteObjectEdited(&object);
}

void writeTags(LibraryViewModel& viewModel, Object3D& object, const QStringList& tags)
{
    object.setTags(tags);
    for (const QString& name : tags)
        viewModel.edits().createTag(name);
    // A single save after the loop covers the list and its tags; an empty list creates no tag but
    // is still saved and reindexed.
    viewModel.snapshot().save(true);
    viewModel.background().scheduleReindex(&object);
}

void writeFlag(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(bool), bool value)
{
    (object.*setter)(value);
    viewModel.snapshot().save(true);
}

void writeNumber(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(qint64), qint64 value)
{
    (object.*setter)(value);
    viewModel.snapshot().save(true);
}

} // namespace ObjectFieldBindings
