#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QList>
#include <QSet>

#include <optional>

class Object3D;

// The index arithmetic of the grid's arrow keys and where the keyboard cursor stands. Indices
// run through the grid row by row; nothing wraps from the last object to the first.
namespace KeyboardNavigation {

enum class Direction { left, right, up, down };

// The target of an arrow key from `current` (none: index 0 whatever the direction) in a list
// of `count` objects laid out in `columns` columns (at least 1); none for an empty list.
std::optional<int> keyboardTarget(std::optional<int> current, Direction direction, int columns, int count);
// The cursor's index: the cursor object when it is visible, else the first visible selected
// object, else none.
std::optional<int> keyboardCursorIndex(const QList<Object3D*>& objects,
                                       const std::optional<PersistentIdentifier>& cursor,
                                       const QSet<PersistentIdentifier>& selected);

} // namespace KeyboardNavigation
