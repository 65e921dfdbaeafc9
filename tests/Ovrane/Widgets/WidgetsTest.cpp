// The leaf controls every view may use: the flow layout, the tag editor and its suggestions, the
// star rating.
#include "Widgets/FlowLayout.h"
#include "Widgets/StarRatingView.h"
#include "Widgets/TagChip.h"
#include "Widgets/TagSuggestions.h"
#include "Widgets/TagsFieldView.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The size has two rules. With no limit, the width is what the single row needs and the height is
// that of its tallest item. With a limit, the width is the limit itself, whatever the items take:
// 100 for an empty list, 50 even when an 80-wide item overflows it. Heights add up row by row with
// the spacing between them, so the last case is 20 + 6 + 20 = 46.
TEST(FlowLayoutTest, MeasuresRowsWithinTheLimit)
{
    struct Case {
        std::optional<int> limit;
        QList<QSize> sizes;
        QSize expected;
    };
    const Case cases[] = {
        {std::nullopt, {}, {0, 0}},
        {100, {}, {100, 0}},
        {std::nullopt, {{40, 20}, {54, 30}, {10, 10}}, {40 + 6 + 54 + 6 + 10, 30}},
        // 40 + 6 + 54 = 100 fits a limit of 100; the third wraps.
        {100, {{40, 20}, {54, 30}, {10, 10}}, {100, 30 + 6 + 10}},
        // A limit of 0 puts every item on its own row.
        {0, {{40, 20}, {54, 30}}, {0, 20 + 6 + 30}},
        // An item wider than the limit sits alone, first of its row.
        {50, {{80, 20}, {30, 20}}, {50, 46}},
    };
    // A failing case is named by its limit and item count; a missing limit prints as -1, since 0
    // is a real limit here.
    for (const Case& c : cases)
        EXPECT_EQ(FlowLayout::sizeThatFits(c.limit, c.sizes, 6), c.expected)
            << (c.limit ? *c.limit : -1) << " " << c.sizes.size();
}

// Frames come back in the order of the sizes, offset by the rectangle's own corner. Items keep
// their size and share the top of their row: the first stays 20 high although its neighbour makes
// the row 30.
TEST(FlowLayoutTest, PlacesItemsFromTheLeadingEdge)
{
    // The row ends at 10 + 100 = 110. The second item starts at 10 + 40 + 6 = 56 and ends exactly
    // at 110, so it still fits. The third wraps to y = 5 + 30 + 6 = 41, below the tallest of the
    // first row, and the fourth to 41 + 10 + 6 = 57.
    const auto frames = FlowLayout::place(QRect(10, 5, 100, 200), {{40, 20}, {54, 30}, {10, 10}, {120, 10}}, 6);
    EXPECT_EQ(frames[0], QRect(10, 5, 40, 20));
    EXPECT_EQ(frames[1], QRect(56, 5, 54, 30));
    EXPECT_EQ(frames[2], QRect(10, 41, 10, 10));
    // Too wide for what is left: a row of its own, overflowing.
    EXPECT_EQ(frames[3], QRect(10, 57, 120, 10));
}

TEST(TagsFieldTest, ChipsWrapToTheFieldWidth)
{
    TagsFieldView field;
    field.setTags({QStringLiteral("PLA"), QStringLiteral("Bois"), QStringLiteral("Figurine"), QStringLiteral("Jouet"),
                   QStringLiteral("Décoration"), QStringLiteral("Support")});
    // The height follows from the width, so it is asked for 200 first; a fixed 200 serves if the
    // answer is not positive.
    field.resize(200, field.heightForWidth(200) > 0 ? field.heightForWidth(200) : 200);
    field.show();
    // Chip positions are read below, so the window must be on screen and laid out first. A timeout
    // ends the test here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, TestSupport::eventWaitMilliseconds));
    // The spacing check below takes the first two chips as neighbours, so it relies on the
    // children being found in the order of the tags.
    const auto chips = field.chipsArea()->findChildren<TagChip*>();
    ASSERT_EQ(chips.size(), 6);
    QSet<int> rows;
    for (TagChip* chip : chips) {
        // Chips of one row share their top, so the number of distinct y values is the number of
        // rows.
        rows.insert(chip->y());
        EXPECT_LE(chip->geometry().right(), field.chipsArea()->width()) << chip->text().toStdString();
    }
    EXPECT_GT(rows.size(), 1);
    // Neighbours in a row are 6 apart; rows 6 apart.
    EXPECT_EQ(chips[1]->x(), chips[0]->geometry().right() + 1 + 6);
    // The area must be tall enough for the wrapped rows: the last tag sits in the lowest one, and
    // its bottom edge is the one that would be cut off.
    EXPECT_LE(chips.last()->geometry().bottom(), field.chipsArea()->height());
}

TEST(TagsFieldTest, AddingTrimsClearsAndRefusesDuplicatesIgnoringCase)
{
    TagsFieldView field;
    QStringList edited;
    // Each signal replaces the list, so at the end this holds what the last edit reported.
    QObject::connect(&field, &TagsFieldView::tagsEdited, [&](const QStringList& tags) { edited = tags; });
    // The field is never shown in this test, so isVisible() would be false throughout.
    // isVisibleTo() tells whether the area would appear if the field did, which is what changes
    // with the first tag.
    EXPECT_FALSE(field.chipsArea()->isVisibleTo(&field));

    QTest::keyClicks(field.field(), QStringLiteral("PLA"));
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(field.tags(), QStringList{QStringLiteral("PLA")});
    EXPECT_TRUE(field.field()->text().isEmpty());
    EXPECT_TRUE(field.chipsArea()->isVisibleTo(&field));

    // A refused duplicate still empties the field, and the spelling already there wins: "PLA"
    // stays, "pla" is dropped.
    QTest::keyClicks(field.field(), QStringLiteral("pla"));
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(field.tags(), QStringList{QStringLiteral("PLA")});
    EXPECT_TRUE(field.field()->text().isEmpty());

    // Commits without any key press; the spaces around the word must not reach the tag.
    field.field()->setText(QStringLiteral("  Bois  "));
    field.commitNewTag();
    // A final comma commits at once (typing "a," adds "a"); a text set whole keeps a comma inside.
    QTest::keyClicks(field.field(), QStringLiteral("a,"));
    // Typed key by key, "b," would already have added "b". Set in one go, the text keeps its inner
    // comma and loses the closing ones, which gives the single tag "b,c".
    field.field()->setText(QStringLiteral("b,c,"));
    QTest::keyClicks(field.field(), QStringLiteral(","));
    // Spaces alone trim to nothing: Return adds no tag but still empties the field.
    QTest::keyClicks(field.field(), QStringLiteral("   "));
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(field.tags(), (QStringList{QStringLiteral("PLA"), QStringLiteral("Bois"), QStringLiteral("a"),
                                         QStringLiteral("b,c")}));
    // The signal carries the whole list after the edit, not just the tag that was added.
    EXPECT_EQ(edited, field.tags());
    EXPECT_TRUE(field.field()->text().isEmpty());
}

TEST(TagsFieldTest, RemovingAndTheMenuOfKnownTags)
{
    TagsFieldView field;
    // setTags() keeps repeats, unlike typing: the list has three elements, and the removal below
    // depends on the two equal ones.
    field.setTags({QStringLiteral("PLA"), QStringLiteral("Bois"), QStringLiteral("PLA")});
    field.setSuggestions({QStringLiteral("PLA"), QStringLiteral("bois")});
    // "bois" differs by case from "Bois": still offered, and picking it changes nothing.
    EXPECT_EQ(field.availableSuggestions(), QStringList{QStringLiteral("bois")});
    EXPECT_TRUE(field.suggestionsButton()->isVisibleTo(&field));
    field.suggestionsButton()->menu()->actions().first()->trigger();
    // Lets posted events run before the tags are read, so the check holds whether the field reacts
    // at once or through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(field.tags().size(), 3);

    // A chip's button removes every element of exactly that text.
    auto* chip = field.chipsArea()->findChildren<TagChip*>().first();
    // The accessible name carries the tag's text, so that a screen reader can tell one chip's
    // button from another's.
    EXPECT_EQ(chip->removeButton()->accessibleName(), QStringLiteral("Retirer le tag PLA"));
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // One click took out both "PLA" elements; "Bois" is untouched.
    EXPECT_EQ(field.tags(), QStringList{QStringLiteral("Bois")});

    // Picking a known tag adds it; the menu loses it (and, empty, disappears).
    field.setSuggestions({QStringLiteral("Bois"), QStringLiteral("Résine & co")});
    ASSERT_EQ(field.suggestionsButton()->menu()->actions().size(), 1);
    // Qt reads a single & in an action's text as a shortcut marker, so the menu doubles it. The
    // tag added by the pick must have the single one again, as the list below expects.
    EXPECT_EQ(field.suggestionsButton()->menu()->actions().first()->text(), QStringLiteral("Résine && co"));
    field.suggestionsButton()->menu()->actions().first()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(field.tags(), (QStringList{QStringLiteral("Bois"), QStringLiteral("Résine & co")}));
    EXPECT_FALSE(field.suggestionsButton()->isVisibleTo(&field));
}

// Matches keep the order of the known tags and must start with the query: "Outil décoratif" only
// contains it. "deco" is left out too, as it is already what "DECO" spells once case is ignored.
TEST(TagSuggestionsTest, PrefixIgnoringCaseAndAccentsAtMostEight)
{
    const QStringList known{QStringLiteral("Décoration"), QStringLiteral("Déco murale"), QStringLiteral("deco"),
                            QStringLiteral("Dessin"), QStringLiteral("Écrou"), QStringLiteral("Outil décoratif")};
    EXPECT_EQ(TagSuggestions::matching(QStringLiteral("DECO"), known),
              (QStringList{QStringLiteral("Décoration"), QStringLiteral("Déco murale")}));
    // Spaces before the word are trimmed, and "e" finds "É".
    EXPECT_EQ(TagSuggestions::matching(QStringLiteral("  ecr"), known), QStringList{QStringLiteral("Écrou")});
    // A blank query offers nothing, although an empty prefix would match every tag.
    EXPECT_TRUE(TagSuggestions::matching(QStringLiteral("   "), known).isEmpty());

    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("Pièce %1").arg(i);
    // Twelve tags match and the first eight, "Pièce 0" to "Pièce 7", are kept in order.
    EXPECT_EQ(TagSuggestions::matching(QStringLiteral("piece"), many), many.mid(0, 8));
}

struct RatingFixture : ::testing::Test {
    StarRatingView view{5, QStringLiteral("Note")};
    int edited = -1;
    void SetUp() override
    {
        // Plays the owner of the value: each edit the view signals is set back on it, and the
        // tests then read the result through rating().
        QObject::connect(&view, &StarRatingView::ratingEdited, [this](int rating) {
            edited = rating;
            view.setRating(rating);
        });
        view.show();
        // A fatal failure in SetUp() keeps the test body from running, so no click or key goes to
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventWaitMilliseconds));
    }
    QString accessibleValue()
    {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
        // Without an accessible element the result is an empty string, so the comparison fails
        // instead of the test crashing.
        return element ? element->text(QAccessible::Value) : QString();
    }
};

// Stars are numbered from 1. Clicking the star that equals the rating clears it, 3 to 0; clicking
// another sets its number, 0 to 5.
TEST_F(RatingFixture, ClickSetsOrClearsTheStar)
{
    view.setRating(3);
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.starRect(3).center());
    EXPECT_EQ(view.rating(), 0);
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.starRect(5).center());
    EXPECT_EQ(view.rating(), 5);
}

// Right and Up add one, Left and Down take one away, and both ends hold. Shift does not stop an
// arrow, whereas with Control, Alt or Meta the rating stays as it was.
TEST_F(RatingFixture, ArrowsStayWithinRangeAndModifiersPassOn)
{
    struct Case {
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    const Case cases[] = {
        {5, Qt::Key_Right, {}, 5},
        {0, Qt::Key_Left, {}, 0},
        {2, Qt::Key_Up, {}, 3},
        {2, Qt::Key_Down, {}, 1},
        {2, Qt::Key_Right, Qt::ShiftModifier, 3},
        {2, Qt::Key_Right, Qt::ControlModifier, 2},
        {2, Qt::Key_Left, Qt::AltModifier, 2},
        {2, Qt::Key_Up, Qt::MetaModifier, 2},
        // A rating stored above the maximum comes down to it.
        {7, Qt::Key_Right, {}, 5},
    };
    for (const Case& c : cases) {
        // Each case starts from its own rating, so their order does not matter.
        view.setRating(c.start);
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(view.rating(), c.expected) << c.start << " " << c.key << " " << int(c.modifiers);
    }
}

// These cases run on one view without a reset, so their order counts: "7" is beyond five stars and
// leaves the 4 of the case before, and "x" leaves the 5.
TEST_F(RatingFixture, DigitsOfAnyScriptWithinRange)
{
    struct Case {
        QString text;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("4"), 4}, {QStringLiteral("7"), 4}, {QStringLiteral("0"), 0},
        {QStringLiteral("٣"), 3}, // ARABIC-INDIC DIGIT THREE
        {QStringLiteral("५"), 5}, // DEVANAGARI DIGIT FIVE
        {QStringLiteral("x"), 5},
    };
    for (const Case& c : cases) {
        // The key code is 0, so the text alone can tell the view which digit was pressed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c.text);
        QApplication::sendEvent(&view, &press);
        EXPECT_EQ(view.rating(), c.expected) << c.text.toStdString();
    }
}

TEST_F(RatingFixture, ScreenReadersSeeOneAdjustableValue)
{
    view.setRating(0);
    // Zero is read as words, not as "0 sur 5".
    EXPECT_EQ(accessibleValue(), QStringLiteral("Aucune note"));
    view.setRating(4);
    EXPECT_EQ(accessibleValue(), QStringLiteral("4 sur 5"));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(element && element->actionInterface());
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Note"));
    // The stars are not separate elements: a reader meets one control and changes it with the
    // increase and decrease actions.
    EXPECT_EQ(element->childCount(), 0);
    // From 4, the first increase gives 5 and the second stays there; the decrease then gives 4,
    // which shows that nothing was counted past the maximum.
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(view.rating(), 5);
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(view.rating(), 4);
}

// Colours are compared with each other rather than with a fixed value, so a change of palette does
// not break the test. With a rating of 2, stars 1 and 2 must match and star 4 must differ.
TEST_F(RatingFixture, FilledStarsAreDrawnInTheRatingColour)
{
    view.setRating(2);
    const QImage image = view.grab().toImage();
    const QColor filled = image.pixelColor(view.starRect(1).center());
    const QColor empty = image.pixelColor(view.starRect(4).center());
    EXPECT_NE(filled, empty);
    EXPECT_EQ(image.pixelColor(view.starRect(2).center()), filled);
}

} // namespace
