#include "Printing/ObjectFieldBindings.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

namespace ObjectFieldBindings {

void writeText(LibraryViewModel& viewModel, Object3D& object, void (Object3D::*setter)(const QString&),
               const QString& value, const std::function<void(Object3D&)>& noteObjectEdited)
{
    (object.*setter)(value);
    if (noteObjectEdited)
        noteObjectEdited(object);
    else
        viewModel.snapshot().save(true);
}

void writeTags(LibraryViewModel& viewModel, Object3D& object, const QStringList& tags,
               const std::function<void(Object3D&)>& reindex)
{
    object.setTags(tags);
    for (const QString& name : tags)
        viewModel.edits().createTag(name);
    viewModel.snapshot().save(true);
    if (reindex)
        reindex(object);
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
