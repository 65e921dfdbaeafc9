/*
 * Copies a library's texts, date and object pointers into a plain value; the objects stay shared.
 */
#include "Catalog/LibrarySnapshot.h"

#include "Store/Library.h"

LibrarySnapshot LibrarySnapshot::of(const Library& library)
{
    return LibrarySnapshot{library.name(), library.iconName(), library.libraryIdentifier(), library.creationDate(),
                           library.objects()};
}
