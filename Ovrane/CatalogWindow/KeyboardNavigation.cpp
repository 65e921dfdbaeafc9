/*
 * Finds where the keyboard cursor stands in the list of objects and where an arrow key takes it,
 * as plain arithmetic on indices with no state of its own.
 */
#include "CatalogWindow/KeyboardNavigation.h"

#include "Store/Object3D.h"

#include <algorithm>

namespace KeyboardNavigation {

std::optional<int> keyboardTarget(std::optional<int> current, Direction direction, int columns, int count)
{
    if (count <= 0)
        return std::nullopt;
    // An index left over from a longer list counts as no cursor, so the move starts again at 0.
    if (!current || *current < 0 || *current >= count)
        return 0;
    const int i = *current;
    const int c = std::max(1, columns);
    switch (direction) {
    case Direction::left:
        return std::max(i - 1, 0);
    case Direction::right:
        return std::min(i + 1, count - 1);
    case Direction::up:
        return i - c >= 0 ? i - c : i;
    case Direction::down:
        if (i + c < count)
            return i + c;
        // With no object straight below, the move goes to the last object if a lower row exists.
        // For 10 objects in 4 columns, 7 goes to 9 (row 1 to row 2), while 9 stays.
        return i / c < (count - 1) / c ? count - 1 : i;
    }
    return i;
}

std::optional<int> keyboardCursorIndex(const QList<Object3D*>& objects,
                                       const std::optional<PersistentIdentifier>& cursor,
                                       const QSet<PersistentIdentifier>& selected)
{
    if (cursor) {
        for (int index = 0; index < objects.size(); ++index) {
            if (objects[index]->persistentModelID() == *cursor)
                return index;
        }
    }
    // Also reached when the cursor's object is no longer in the list.
    if (!selected.isEmpty()) {
        for (int index = 0; index < objects.size(); ++index) {
            if (selected.contains(objects[index]->persistentModelID()))
                return index;
        }
    }
    return std::nullopt;
}

} // namespace KeyboardNavigation
