/*
 * Checks how the catalogue's selection state answers toggles, range extension, select-all and
 * deletions. The tests act on the selection held by the fixture's state, then compare the set of
 * selected identifiers, the single focused object and the anchor from which ranges start. Focus is
 * derived from the set: it is expected only when exactly one object is selected. The anchor
 * follows its own rules, so it is checked separately. Objects are added, then saved and reloaded,
 * before a test reads the snapshot or selects.
 */
#include "CatalogFixture.h"

#include <QSignalSpy>

namespace {

struct SelectionFixture : CatalogFixture {
    // Copied once from the snapshot, so positions stay fixed: 3 still means D after a search
    // narrows what is visible.
    QList<Object3D*> objects; // A, B, C, D, E
    SelectionFixture()
    {
        // Added in reverse, so position 0 is the object added last.
        for (const char* name : {"E", "D", "C", "B", "A"})
            add(QString::fromLatin1(name));
        saveAndReload();
        objects = state->snapshot().objects();
    }
    // Turns positions in objects into the identifiers the selection stores. The result is a set,
    // so the order of positions does not matter; each must be between 0 and 4.
    QSet<PersistentIdentifier> ids(std::initializer_list<int> positions) const
    {
        QSet<PersistentIdentifier> set;
        for (int i : positions)
            set.insert(objects[i]->persistentModelID());
        return set;
    }
    PersistentIdentifier id(int position) const { return objects[position]->persistentModelID(); }
};

} // namespace

TEST(Selection, ToggleKeepsTheFocusedObjectAndTheAnchor)
{
    SelectionFixture f;
    f.state->selection().toggleSelection(f.objects[1]);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({1}));
    EXPECT_EQ(f.state->selection().selectedObject(), f.objects[1]);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(1));

    // With B and D both selected there is no single object to focus, so the focus becomes null
    // while the anchor moves to D.
    f.state->selection().toggleSelection(f.objects[3]);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({1, 3}));
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(3));

    // Removing B leaves only D, which regains the focus without being toggled itself.
    f.state->selection().toggleSelection(f.objects[1]);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({3}));
    EXPECT_EQ(f.state->selection().selectedObject(), f.objects[3]);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(1)); // the toggled object, even when removed

    // Emptying the selection clears the focus but not the anchor, so a later range could still
    // start from D.
    f.state->selection().toggleSelection(f.objects[3]);
    EXPECT_TRUE(f.state->selection().selectedObjectIDs().isEmpty());
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(3));
}

TEST(Selection, RangeReplacesTheSelectionAndKeepsTheAnchor)
{
    SelectionFixture f;
    // Ranges are measured along this list, which the caller passes in, not along the identifiers.
    const QList<Object3D*> list = f.state->snapshot().filteredObjects();
    // No anchor: a plain selection of the target.
    f.state->selection().extendSelection(f.objects[2], list);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({2}));
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(2));

    // The anchor is C at position 2 and the target is E at 4, so both ends and D between them are
    // selected. The anchor stays on C for the next range.
    f.state->selection().extendSelection(f.objects[4], list);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({2, 3, 4}));
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    f.state->selection().extendSelection(f.objects[0], list); // above the anchor: replaces, not extends
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({0, 1, 2}));
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(2));
    f.state->selection().extendSelection(f.objects[2], list); // the anchor itself
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({2}));
    EXPECT_EQ(f.state->selection().selectedObject(), f.objects[2]);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(2));

    // The anchor filtered out of the list as shown: a plain selection that moves the anchor.
    const QList<Object3D*> without{f.objects[0], f.objects[1], f.objects[4]};
    f.state->selection().extendSelection(f.objects[4], without);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({4}));
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(4));
    // A target missing from the list: the same.
    f.state->selection().extendSelection(f.objects[2], without);
    // The anchor E is in the list this time but the target C is not, so no range can be drawn
    // between them.
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({2}));
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(2));
}

TEST(Selection, SelectAllVisibleObjects)
{
    SelectionFixture f;
    f.state->selection().selectAllVisibleObjects();
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({0, 1, 2, 3, 4}));
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    // Select-all leaves the anchor on the last visible object, here E at position 4.
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(4));

    // Only D matches the search, so select-all drops the four hidden objects and, with one left,
    // focuses it.
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{f.objects[3]->searchIdentifier()});
    f.state->selection().selectAllVisibleObjects();
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), f.ids({3}));
    EXPECT_EQ(f.state->selection().selectedObject(), f.objects[3]);
    EXPECT_EQ(f.state->selection().lastSelectionAnchor(), f.id(3));

    // An empty result set means a search that found nothing, not the absence of a search.
    // Select-all then clears the anchor too, unlike toggling the last object off.
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{});
    f.state->selection().selectAllVisibleObjects();
    EXPECT_TRUE(f.state->selection().selectedObjectIDs().isEmpty());
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    EXPECT_FALSE(f.state->selection().lastSelectionAnchor());
}

TEST(Selection, ActionTargetsAndSelectedObjectsSkipWhatIsGone)
{
    CatalogFixture f;
    Object3D* p10 = f.add(QStringLiteral("Pièce 10"));
    Object3D* p2 = f.add(QStringLiteral("Pièce 2"));
    Object3D* gone = f.add(QStringLiteral("Pièce 1"));
    Object3D* other = f.add(QStringLiteral("Autre"));
    f.saveAndReload();

    f.state->selection().setSelectedObjectIDs({p10->persistentModelID(), p2->persistentModelID(), gone->persistentModelID()});
    // The identifiers come from an unordered set, yet the objects are expected as 1, 2, 10. Plain
    // text order would give 1, 10, 2, and the order of adding 10, 2, 1.
    EXPECT_EQ(f.state->selection().selectedObjects(), (QList<Object3D*>{gone, p2, p10}));
    // Acting on an object inside the selection targets the whole selection; acting on one outside
    // it, as on the next line, targets that object alone.
    EXPECT_EQ(f.state->selection().actionTargets(p10), (QList<Object3D*>{gone, p2, p10}));
    EXPECT_EQ(f.state->selection().actionTargets(other), QList<Object3D*>{other});
    f.state->selection().setSelectedObjectIDs({p2->persistentModelID()});
    EXPECT_EQ(f.state->selection().actionTargets(p2), QList<Object3D*>{p2});

    // The identifier is taken before the deletion, so the test need not touch the deleted object
    // afterwards.
    const PersistentIdentifier goneID = gone->persistentModelID();
    f.context().deleteRecord(gone);
    f.saveAndReload();
    f.state->selection().setSelectedObjectIDs({goneID});
    EXPECT_TRUE(f.state->selection().selectedObjects().isEmpty());
    // A stale identifier is skipped without dropping the others or changing their order.
    f.state->selection().setSelectedObjectIDs({goneID, p10->persistentModelID(), p2->persistentModelID()});
    EXPECT_EQ(f.state->selection().selectedObjects(), (QList<Object3D*>{p2, p10}));
}

